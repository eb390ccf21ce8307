/*
 * Supplies the application's fonts, palette, style sheets and small widget helpers. Font requests
 * go from a weight to a face name, then through faceFor to a family, preferring what registerFonts
 * recorded in a shared table. Call registerFonts before applyDarkLook or any other font request,
 * since a QFont built earlier keeps the fallback family name. Dialogs are dressed in two stages:
 * dressDialog sets palette, font and sheet at once, and an event filter finishes a message box's
 * buttons and icon when it is polished or shown.
 */
#include "theme/Theme.h"

#include "engine/AppPaths.h"
#include "theme/Icons.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QPalette>
#include <QStyleFactory>
#include <QTextDocument>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcTheme, "quillfield.theme")

namespace {

struct Face {
    QString family;
    QFont::Weight weight;
};

// PostScript name → the family Qt registered for that file. Our font files are named after
// their PostScript names, so the file's base name is the key.
QHash<QString, QString> &registeredFamilies()
{
    // Built on first call, so it is ready whenever it is asked for. registerFonts writes it and
    // faceFor reads it; until then it is empty and the fallback table decides.
    static QHash<QString, QString> families;
    return families;
}

Face faceFor(const QString &postScriptName)
{
    static const QHash<QString, Face> fallback{
        {QStringLiteral("Barlow-Regular"), {QStringLiteral("Barlow"), QFont::Normal}},
        {QStringLiteral("Barlow-Medium"), {QStringLiteral("Barlow"), QFont::Medium}},
        {QStringLiteral("Barlow-SemiBold"), {QStringLiteral("Barlow"), QFont::DemiBold}},
        {QStringLiteral("JetBrainsMono-Regular"), {QStringLiteral("JetBrains Mono"), QFont::Normal}},
        {QStringLiteral("JetBrainsMono-Medium"), {QStringLiteral("JetBrains Mono"), QFont::Medium}},
    };
    // An unknown name becomes regular Barlow. The weight comes from this table even when a
    // registered family replaces the name below, so a new bold or medium face needs an entry here
    // or it is asked for at normal weight.
    Face face = fallback.value(postScriptName, {QStringLiteral("Barlow"), QFont::Normal});
    const QString family = registeredFamilies().value(postScriptName);
    if (!family.isEmpty())
        face.family = family;
    return face;
}

// A size of 16 becomes 16 * 72 / 96 = 12 points, which is 16 pixels again at 96 dpi. The size must
// be above zero, as Qt refuses other point sizes. The hint steers the substitute Qt picks when the
// family is not installed.
QFont makeFont(const QString &postScriptName, qreal size, QFont::StyleHint hint)
{
    const Face face = faceFor(postScriptName);
    QFont font(face.family);
    font.setWeight(face.weight);
    font.setStyleHint(hint);
    // Design points are device-independent pixels; Qt's point is 1/72 in at 96 dpi.
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

} // namespace

namespace Theme {

QString fontFace(QFont::Weight weight)
{
    // Everything from DemiBold up shares one face, so asking for Black gives the same font as
    // asking for DemiBold; Light and thinner come out as Regular.
    switch (weight) {
    case QFont::DemiBold:
    case QFont::Bold:
    case QFont::ExtraBold:
    case QFont::Black:
        return QStringLiteral("Barlow-SemiBold");
    case QFont::Medium:
        return QStringLiteral("Barlow-Medium");
    default:
        return QStringLiteral("Barlow-Regular");
    }
}

QString monoFace(QFont::Weight weight)
{
    // Any weight but Normal selects Medium, lighter ones included.
    return weight == QFont::Normal ? QStringLiteral("JetBrainsMono-Regular") : QStringLiteral("JetBrainsMono-Medium");
}

QFont font(qreal size, QFont::Weight weight)
{
    return makeFont(fontFace(weight), size, QFont::SansSerif);
}

QFont mono(qreal size, QFont::Weight weight)
{
    return makeFont(monoFace(weight), size, QFont::Monospace);
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Whole pixels, unlike font(), which sets points: 12.5 rounds to 13, and anything that rounds
    // to 0 or below is raised to 1, since Qt rejects a pixel size that is not positive.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

QFont systemMono(qreal size, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(weight);
    return font;
}

// Returns how many files gave at least one family. An empty `folder` means the bundled fonts; a
// missing one lists no files and returns 0, leaving the fallback names in use. QFontDatabase needs
// the application object to exist first.
int registerFonts(const QString &folder)
{
    const QDir dir(folder.isEmpty() ? AppPaths::resource(QStringLiteral("fonts")) : folder);
    int registered = 0;
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &file : files) {
        // The comparison is case-sensitive, so a file ending in TTF in capitals is passed over.
        if (file.suffix() != QLatin1String("ttf"))
            continue;
        // A negative id means Qt couldn't load the file. It is skipped and logged, and the
        // remaining files still register.
        const int id = QFontDatabase::addApplicationFont(file.absoluteFilePath());
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) {
            qCDebug(lcTheme) << "skipped font" << file.fileName();
            continue;
        }
        // Barlow-Medium.ttf is stored under "Barlow-Medium", the string fontFace returns; a
        // renamed file would no longer be found by faceFor. Only the file's first family is kept.
        registeredFamilies().insert(file.completeBaseName(), families.constFirst());
        ++registered;
    }
    return registered;
}

// Writes the alpha as a fraction with three decimals: white at 0.07 gives rgba(255, 255, 255,
// 0.070). The decimal mark is a dot in every locale, because the placeholders don't ask for
// localised numbers.
QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

QString plainTitle(QString text)
{
    // Qt reads a single ampersand in a button or menu title as the mark of a shortcut key and
    // hides it; doubled, it is drawn once, so "Q&A" goes in as "Q&&A".
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    setTextColor(label, color);
    return label;
}

// Deletes at once, so it must not run from a signal or event handler of a widget in the layout;
// clearLayoutLater serves there. The widget needs its own delete because a layout item doesn't own
// it, and a spacer's null widget is harmless to delete.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void clearLayoutLater(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now; otherwise it would
            // stay on screen among the rows that replace it.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Returns the layout to add rows to, not the card; pass `card` to get the widget as well, for
// example to place it in another layout. The card belongs to `parent`.
QVBoxLayout *groupCard(QWidget *parent, QWidget **card)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("groupCard"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector goes by object name, so the border and fill stay off the widgets placed inside
    // the card.
    box->setStyleSheet(QStringLiteral("#groupCard { background: %1; border: 1px solid %2; border-radius: 10px; }")
                           .arg(css(Theme::card), css(Theme::line)));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 10, 14, 10);
    rows->setSpacing(10);
    if (card)
        *card = box;
    return rows;
}

// The row has no parent until the caller places it in a layout, and it takes over `control` as its
// child. A `maxWidth` of 0 or less leaves the control's own limit alone.
QWidget *labelledRow(const QString &label, QWidget *control, int maxWidth)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    // The parameter and the local variable hide the namespace's label() and text colour, hence the
    // Theme:: prefixes.
    QLabel *text = Theme::label(label, font(14), Theme::text, line);
    text->setWordWrap(false);
    layout->addWidget(text);
    layout->addStretch();
    if (maxWidth > 0)
        control->setMaximumWidth(maxWidth);
    layout->addWidget(control);
    return line;
}

void setTextColor(QWidget *label, const QColor &color)
{
    QPalette p = label->palette();
    // WindowText is the role a QLabel draws its text in. Set without a colour group, it covers the
    // disabled state too, so such a label doesn't turn grey.
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QString plainToolTip(const QString &text)
{
    // Tooltips guess the format; text that might read as markup goes in escaped.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping turns the angle brackets into entities, and the outer qt element makes Qt treat the
    // result as rich text for certain, so the entities are shown as the original characters.
    return QStringLiteral("<qt>") + text.toHtmlEscaped() + QStringLiteral("</qt>");
}

void fill(QWidget *widget, const QColor &background)
{
    // A plain child widget doesn't paint its Window colour unless auto fill is on, so both
    // settings are needed.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, background);
    widget->setPalette(p);
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, card);
    p.setColor(QPalette::AlternateBase, cardRaised);
    p.setColor(QPalette::ToolTipBase, card);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, textMuted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, cardRaised);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, accent);
    p.setColor(QPalette::Light, track);
    p.setColor(QPalette::Midlight, cardSelected);
    p.setColor(QPalette::Mid, cardRaised);
    p.setColor(QPalette::Dark, QColor(12, 12, 12));
    p.setColor(QPalette::Shadow, background);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, onAccent);
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::LinkVisited, accent);
    // This must follow the calls above: setting a role without a group writes the disabled group
    // as well and would undo these muted colours.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, textMuted);
    p.setColor(QPalette::Disabled, QPalette::Highlight, cardSelected);
    return p;
}

void applyDarkLook(QApplication &app)
{
    // Fusion draws its controls from the palette, where a native style may follow the system's
    // theme instead. If it can't be created the current style stays, and the palette and font
    // still apply.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    app.setPalette(darkPalette());
    app.setFont(font(13));
}

QColor dialogFill()
{
    // The same red, green and blue as ScopeTheme::panelSolid, but fully opaque.
    return {14, 21, 32};
}

// Returns rules only; they act once the sheet is set on a dialog or an ancestor of it. dressDialog
// does that for a QMessageBox alone, so the UpdateDialog rules depend on another caller. The
// numbered placeholders follow the order of the arguments at the end: %5 is cyan, %8 red. Moving
// an argument recolours the rules that use it.
QString dialogStyleSheet()
{
    const QColor ink(5, 8, 13);
    const QColor cyan(94, 230, 255);
    const QColor red(255, 77, 109);
    const QColor plain(232, 238, 246);
    const QColor slate(154, 168, 187);
    const QColor hairline = QColor::fromRgbF(1, 1, 1, 0.14f);
    QColor hover = cyan;
    // Over the dialog fill, 85 percent cyan comes to about (82, 199, 222), a little darker than
    // the resting default button.
    hover.setAlphaF(0.85f);
    const QColor wash = QColor::fromRgbF(1, 1, 1, 0.06f);
    QColor redWash = red;
    redWash.setAlphaF(0.12f);
    // The fill is the palette's (dressDialog): a top-level window paints its palette's
    // background, where a style-sheet background of its own may be left unpainted.
    return QStringLiteral("QMessageBox QLabel, UpdateDialog QLabel { color: %1; background: transparent; }"
                          "QMessageBox QLabel#qt_msgbox_informativelabel { color: %2; }"
                          "QMessageBox QPushButton, UpdateDialog QPushButton { color: %1; background: transparent;"
                          " border: 1px solid %3; border-radius: 9px; padding: 7px 16px; min-width: 64px; }"
                          "QMessageBox QPushButton:hover, UpdateDialog QPushButton:hover { background: %4; }"
                          "QMessageBox QPushButton:focus, UpdateDialog QPushButton:focus { border-color: %5; }"
                          "QMessageBox QPushButton:default, UpdateDialog QPushButton:default { color: %6;"
                          " background: %5; border: 1px solid %5; }"
                          "QMessageBox QPushButton:default:hover, UpdateDialog QPushButton:default:hover { background: %7; }"
                          "QMessageBox QPushButton[destructive=\"true\"] { color: %8; border-color: %8; }"
                          "QMessageBox QPushButton[destructive=\"true\"]:hover { background: %9; }"
                          // Tabbed to, it is the button Return presses: filled in its own red, not
                          // in the accent under red text.
                          "QMessageBox QPushButton[destructive=\"true\"]:default { color: %6; background: %8; border-color: %8; }")
        .arg(css(plain), css(slate), css(hairline), css(wash), css(cyan), css(ink), css(hover), css(red), css(redWash));
}

namespace {

// A message box's parts take the game's look once its buttons and icon are set, which its
// makers do after dressing it: the destructive buttons are marked red, and the platform's
// icon becomes the game's own glyph.
class MessageBoxDresser : public QObject
{
public:
    // The box is both parent and target, so the filter is destroyed with it and the plain m_box
    // pointer needs no null check.
    explicit MessageBoxDresser(QMessageBox *box) : QObject(box), m_box(box) { box->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Repeated on each Show, so buttons added or given another role since the last time are
        // dressed as well. The event is then passed on, and the box still handles it.
        if (watched == m_box && (event->type() == QEvent::Show || event->type() == QEvent::Polish))
            dress();
        return QObject::eventFilter(watched, event);
    }

private:
    void dress()
    {
        for (QAbstractButton *button : m_box->buttons()) {
            const bool destructive = m_box->buttonRole(button) == QMessageBox::DestructiveRole;
            // The sheet selects on this property, but Qt doesn't look at its rules again when a
            // property changes, so the style is taken off and put back. An unset property reads as
            // false, which spares ordinary buttons the work.
            if (button->property("destructive").toBool() != destructive) {
                button->setProperty("destructive", destructive);
                button->style()->unpolish(button);
                button->style()->polish(button);
            }
            button->setCursor(Qt::PointingHandCursor);
            // The platform's stock marks (a cross on Cancel) are not the game's.
            button->setIcon(QIcon());
        }
        // Without a stock icon nothing is replaced, and a pixmap set on the box by its maker
        // stays.
        const QMessageBox::Icon icon = m_box->icon();
        if (icon == QMessageBox::NoIcon)
            return;
        // Warning and Critical share the triangle and differ only by colour, amber against red;
        // Information and Question both get the cyan info mark.
        const QString glyph = icon == QMessageBox::Warning || icon == QMessageBox::Critical
                                  ? QStringLiteral("exclamationmark.triangle")
                                  : QStringLiteral("info.circle");
        const QColor colour = icon == QMessageBox::Critical ? QColor(255, 77, 109)
                            : icon == QMessageBox::Warning  ? QColor(255, 181, 71)
                                                            : QColor(94, 230, 255);
        // The glyph is 40 points wide whatever the screen; at a ratio of 2 that takes 80 device
        // pixels, and the ratio keeps it sharp.
        const qreal ratio = m_box->devicePixelRatioF();
        m_box->setIconPixmap(Icons::pixmap(glyph, colour, 40, ratio));
    }

    QMessageBox *m_box;
};

} // namespace

// May be called again on the same dialog: palette, font and sheet are simply set anew. Any dialog
// gets the dark palette, the 13-unit font and a filled background; only a QMessageBox goes on to
// the dialog fill, the sheet and the dresser.
void dressDialog(QWidget *dialog)
{
    dialog->setPalette(darkPalette());
    dialog->setFont(font(13));
    dialog->setAutoFillBackground(true);
    auto *box = qobject_cast<QMessageBox *>(dialog);
    if (!box)
        return;
    // Only the Window role changes; the rest of darkPalette, set above, is kept.
    QPalette p = dialog->palette();
    p.setColor(QPalette::Window, dialogFill());
    dialog->setPalette(p);
    dialog->setStyleSheet(dialogStyleSheet());
    // Qt's own object name for the main message label. Its explicit font outranks the one
    // inherited from the dialog, and if no such label is found the title step is skipped.
    if (auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")))
        title->setFont(font(16, QFont::DemiBold));
    // Once per box, however often it is dressed.
    if (!box->property("qfDressed").toBool()) {
        // The mark lives on the box itself. Without it each further call would add another filter,
        // and every Show would run dress() once per filter.
        box->setProperty("qfDressed", true);
        new MessageBoxDresser(box);
    }
}

} // namespace Theme
