/*
 * A window-modal dialog that signs an account in, by e-mailed code or by password. The widgets of
 * all three steps are built at once, and sync() works out what is shown and enabled from the step,
 * the busy flag, the error and the account. A request sets the busy flag, calls the AuthAPI and is
 * answered in a callback that holds guarded pointers, since the sheet or the account may be gone
 * by then. A successful session goes to the Account, whose tokenChanged signal closes the sheet.
 * present() opens the sheet, or gives back the one already showing for that account.
 */
#include "account/SignInSheet.h"

#include "account/AccountSection.h"

#include "engine/Account.h"
#include "theme/Eyebrow.h"
#include "theme/SheetDim.h"
#include "theme/Theme.h"

#include <QCloseEvent>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The placeholder of both the e-mail field and the username field; it is never sent as input.
const QString sampleAddress = QStringLiteral("you@example.com");
const QColor errorRed{255, 107, 107};

// The text takes the full colour and the ground the same colour at a tenth of its opacity, so one
// argument styles both the notice and the error.
QString bannerStyle(const QColor &color)
{
    QColor tint = color;
    tint.setAlphaF(0.10f);
    return QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 12px 14px; }")
        .arg(Theme::css(color), Theme::css(tint));
}

// Starts with no text. sync() fills it in and decides whether it shows. The text can be selected,
// so a message can be copied.
QLabel *banner(const QColor &color, QWidget *parent)
{
    auto *label = Theme::label({}, Theme::font(16, QFont::Medium), color, parent);
    label->setStyleSheet(bannerStyle(color));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLineEdit *field(const QString &prompt, const QFont &font, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(prompt);
    edit->setFont(font);
    edit->setFixedHeight(54);
    QColor focus = Theme::accent;
    focus.setAlphaF(0.7f);
    edit->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 12px;"
                                       " padding: 0 16px; }"
                                       "QLineEdit:focus { border-color: %4; }"
                                       "QLineEdit:disabled { color: %5; }")
                            .arg(Theme::css(Theme::text), Theme::css(Theme::cardRaised), Theme::css(Theme::lineStrong),
                                 Theme::css(focus), Theme::css(Theme::textMuted)));
    // The placeholder's colour goes through the palette, as the style sheet above names none for
    // it.
    QPalette p = edit->palette();
    p.setColor(QPalette::PlaceholderText, Theme::textMuted);
    edit->setPalette(p);
    return edit;
}

QWidget *fieldBlock(const QString &label, QLineEdit *edit, QWidget *parent)
{
    auto *block = new QWidget(parent);
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(Theme::label(label, Theme::font(14, QFont::Medium), Theme::textDim, block));
    // The edit was made under the form and moves under its block here, so that label and field are
    // laid out, shown and deleted together.
    edit->setParent(block);
    column->addWidget(edit);
    return block;
}

QPushButton *linkButton(const QString &text, const QColor &tint, QWidget *parent)
{
    auto *button = new QPushButton(Theme::plainTitle(text), parent);
    button->setFont(Theme::font(16, QFont::Medium));
    button->setFlat(true);
    // None of the sheet's buttons is auto-default. Otherwise QDialog would press one of them on
    // Return as well, on top of what the field's own returnPressed handler does.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    // The sheet's own style hides the usual greyed look, so the disabled state is drawn as the
    // same tint at 40%.
    QColor disabled = tint;
    disabled.setAlphaF(0.4f);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0; text-align: left; }"
                                         "QPushButton:disabled { color: %2; }")
                              .arg(Theme::css(tint), Theme::css(disabled)));
    return button;
}

} // namespace

// Takes the AuthAPI that belongs to the account; the other constructor accepts any.
SignInSheet::SignInSheet(Account &account, QWidget *parent)
    : SignInSheet(account, AuthAPI::forAccount(account), parent)
{
}

// Builds every step's form and links, then the shared button, and shows the e-mail step last. The
// account is kept through a pointer that is tested before use, so the sheet can outlast it.
SignInSheet::SignInSheet(Account &account, AuthAPI api, QWidget *parent)
    : QDialog(parent)
    , m_account(&account)
    , m_api(std::move(api))
{
    setObjectName(QStringLiteral("signInSheet"));
    setWindowTitle(QStringLiteral("Sign in"));
    setWindowModality(Qt::WindowModal);
    // Wherever it opens (the lobby, the scope, the Settings page): the window behind dims.
    SheetDim::follow(this);
    Theme::dressDialog(this);
    Theme::fill(this, Theme::background);
    resize(560, 700);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(22);

    auto *header = new QHBoxLayout;
    header->addWidget(new Eyebrow(QStringLiteral("Quillfield account"), Theme::accent, this), 0, Qt::AlignBaseline);
    header->addStretch();
    // Not added to m_links, so sync() leaves it enabled while a request is running.
    m_close = linkButton(QStringLiteral("Close"), Theme::textDim, this);
    m_close->setObjectName(QStringLiteral("close"));
    header->addWidget(m_close, 0, Qt::AlignBaseline);
    column->addLayout(header);

    m_title = Theme::label({}, Theme::font(34, QFont::DemiBold), Theme::text, this);
    m_subtitle = Theme::label({}, Theme::font(17), Theme::textDim, this);
    m_notice = banner(Theme::accent, this);
    m_errorBanner = banner(errorRed, this);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addWidget(m_notice);
    column->addWidget(m_errorBanner);

    // The e-mail step.
    m_emailForm = new QWidget(this);
    {
        auto *form = new QVBoxLayout(m_emailForm);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(22);
        m_email = field(sampleAddress, Theme::font(19), m_emailForm);
        m_email->setObjectName(QStringLiteral("email"));
        form->addWidget(fieldBlock(QStringLiteral("Email"), m_email, m_emailForm));
        // The links are children of the sheet, not of the form, because the primary button stands
        // between the two in the column. sync() has to show and hide them separately.
        m_emailLinks = new QWidget(this);
        auto *links = new QHBoxLayout(m_emailLinks);
        links->setContentsMargins(0, 0, 0, 0);
        auto *toPassword = linkButton(QStringLiteral("Sign in with a password instead"), Theme::accent, m_emailLinks);
        links->addWidget(toPassword);
        links->addStretch();
        // m_links serves two purposes: sync() disables everything in it during a request, and
        // link() searches it.
        m_links.append(toPassword);
        connect(toPassword, &QPushButton::clicked, this, [this] { showStep(Step::password); });
        // Return reaches sendCode() even while the primary button is disabled, so sendCode()
        // repeats the checks itself.
        connect(m_email, &QLineEdit::returnPressed, this, &SignInSheet::sendCode);
        // Each change of text can make the step ready or not, and sync() updates the button to
        // match.
        connect(m_email, &QLineEdit::textChanged, this, &SignInSheet::sync);
    }
    // The code step.
    m_codeForm = new QWidget(this);
    {
        auto *form = new QVBoxLayout(m_codeForm);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(22);
        m_code = field(QStringLiteral("123 456"), Theme::mono(26, QFont::Medium), m_codeForm);
        m_code->setObjectName(QStringLiteral("code"));
        form->addWidget(fieldBlock(QStringLiteral("Code"), m_code, m_codeForm));
        m_codeLinks = new QWidget(this);
        auto *row = new QHBoxLayout(m_codeLinks);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(24);
        auto *again = linkButton(QStringLiteral("Send a new code"), Theme::accent, m_codeLinks);
        auto *other = linkButton(QStringLiteral("Use a different email"), Theme::accent, m_codeLinks);
        row->addWidget(again);
        row->addWidget(other);
        row->addStretch();
        m_links << again << other;
        // The address is still in the hidden e-mail field, and sendCode() reads it from there. The
        // old digits go first, so that they aren't left beside a new code.
        connect(again, &QPushButton::clicked, this, [this] {
            m_code->clear();
            sendCode();
        });
        // Only the code is dropped; the address stays in its field to be corrected.
        connect(other, &QPushButton::clicked, this, [this] {
            m_code->clear();
            showStep(Step::email);
        });
        // Typing or pasting, never a clear made here.
        connect(m_code, &QLineEdit::textEdited, this, &SignInSheet::codeEdited);
        connect(m_code, &QLineEdit::textChanged, this, &SignInSheet::sync);
    }
    // The password step.
    m_passwordForm = new QWidget(this);
    {
        auto *form = new QVBoxLayout(m_passwordForm);
        form->setContentsMargins(0, 0, 0, 0);
        form->setSpacing(22);
        m_identifier = field(sampleAddress, Theme::font(19), m_passwordForm);
        m_identifier->setObjectName(QStringLiteral("identifier"));
        form->addWidget(fieldBlock(QStringLiteral("Username or email"), m_identifier, m_passwordForm));
        m_password = field(QStringLiteral("Password"), Theme::font(19), m_passwordForm);
        m_password->setObjectName(QStringLiteral("password"));
        m_password->setEchoMode(QLineEdit::Password);
        // Added without a label of its own, as its placeholder already says what it is.
        form->addWidget(m_password);
        m_passwordLinks = new QWidget(this);
        auto *links = new QHBoxLayout(m_passwordLinks);
        links->setContentsMargins(0, 0, 0, 0);
        auto *toEmail = linkButton(QStringLiteral("Email me a code instead"), Theme::accent, m_passwordLinks);
        links->addWidget(toEmail);
        links->addStretch();
        m_links.append(toEmail);
        connect(toEmail, &QPushButton::clicked, this, [this] { showStep(Step::email); });
        // Return in the first field only moves on to the second; signing in starts from the
        // password field or the button.
        connect(m_identifier, &QLineEdit::returnPressed, m_password, [this] { m_password->setFocus(); });
        connect(m_password, &QLineEdit::returnPressed, this, &SignInSheet::signInWithPassword);
        connect(m_identifier, &QLineEdit::textChanged, this, &SignInSheet::sync);
        connect(m_password, &QLineEdit::textChanged, this, &SignInSheet::sync);
    }

    // One button serves all three steps; sync() gives it the label and state of the current one.
    m_primary = new QPushButton(this);
    m_primary->setObjectName(QStringLiteral("primary"));
    m_primary->setAutoDefault(false);
    m_primary->setFixedHeight(54);
    m_primary->setFont(Theme::font(18, QFont::DemiBold));
    m_primary->setCursor(Qt::PointingHandCursor);
    connect(m_primary, &QPushButton::clicked, this, [this] {
        switch (m_step) {
        case Step::email: sendCode(); break;
        case Step::code: verifyCode(); break;
        case Step::password: signInWithPassword(); break;
        }
    });

    // The step's fields, the primary button under them, then the step's links.
    for (QWidget *form : {m_emailForm, m_codeForm, m_passwordForm})
        column->addWidget(form);
    column->addWidget(m_primary);
    for (QWidget *links : {m_emailLinks, m_codeLinks, m_passwordLinks})
        column->addWidget(links);
    column->addStretch();
    auto *footer = Theme::label(QStringLiteral("New here? The same code creates your account. ") + AccountSection::scoreFollows(),
                                Theme::font(14), Theme::textMuted, this);
    footer->setObjectName(QStringLiteral("signInFooter"));
    footer->setWordWrap(true);
    column->addWidget(footer);

    // Calls done() directly, so it closes even during a request, where reject() would refuse. An
    // answer that arrives afterwards is still handled by the guarded callbacks.
    connect(m_close, &QPushButton::clicked, this, [this] {
        // setSheetShown() can run other code, which may delete this sheet; the guarded pointer
        // tells whether there is still something to close.
        const QPointer<SignInSheet> self(this);
        if (m_account)
            m_account->setSheetShown(false);
        if (self)
            done(QDialog::Rejected);
    });
    connect(&account, &Account::noticeChanged, this, &SignInSheet::sync);
    // Signed in, here or anywhere else: nothing left to do here.
    connect(&account, &Account::tokenChanged, this, [this] {
        // A sheet that isn't showing is left alone, and a token that was cleared, rather than set,
        // doesn't close it.
        if (m_account && m_account->token() && isVisible())
            done(QDialog::Accepted);
    });

    // Comes last because it runs sync(), which uses all of the widgets made above without checking
    // them.
    showStep(Step::email);
}

namespace {
// The map holds guarded pointers: a deleted sheet leaves a null entry behind, which openFor()
// treats as no sheet and present() overwrites.
QHash<const Account *, QPointer<SignInSheet>> &openSheets()
{
    static QHash<const Account *, QPointer<SignInSheet>> sheets;
    return sheets;
}
} // namespace

SignInSheet *SignInSheet::openFor(const Account &account)
{
    SignInSheet *open = openSheets().value(&account);
    // A sheet that deletes itself on closing lives on until the event loop gets to it. The
    // visibility test keeps such a sheet from being handed out as open.
    return open && open->isVisible() ? open : nullptr;
}

SignInSheet *SignInSheet::present(Account &account, QWidget *window)
{
    // A second request for the same account gets the existing sheet, with whatever has been typed
    // in it, and its window argument is ignored.
    if (SignInSheet *open = openFor(account))
        return open;
    auto *sheet = new SignInSheet(account, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    openSheets().insert(&account, sheet);
    // open() returns at once instead of waiting for an answer. The sheet deletes itself when
    // closed, so a caller that keeps the pointer should guard it.
    sheet->open();
    return sheet;
}

QPushButton *SignInSheet::link(const QString &text) const
{
    // The button's text went through Theme::plainTitle() when it was made, so the wanted text must
    // too before the two can match. Links of hidden steps are found as well.
    for (QPushButton *button : m_links)
        if (button->text() == Theme::plainTitle(text))
            return button;
    return nullptr;
}

// Depends on its arguments alone. The premium flag changes only the e-mail step, and the address
// is used only by the code step.
QString SignInSheet::subtitle(Step step, bool premium, const QString &email)
{
    switch (step) {
    case Step::email:
        return premium ? QStringLiteral("Sign in to use your AI credits for premium voices and speech recognition, "
                                        "and to keep your rating with your account. Enter your email and we'll send "
                                        "you a 6-digit code.")
                       : QStringLiteral("Taking a position on the live network needs your Quillfield account. Enter "
                                        "your email and we'll send you a 6-digit code. No password, nothing else to "
                                        "fill in.");
    case Step::code:
        return QStringLiteral("We sent a 6-digit code to ") + email + QStringLiteral(". It works for 10 minutes.");
    case Step::password:
        return QStringLiteral("Your username or email, and your password. The 6-character code from your X-Plane "
                              "plugin works as a password too.");
    }
    return {};
}

// Decides whether the primary button can be pressed. The checks are light and leave the real
// verdict to the server: for an address, an @ anywhere is enough.
bool SignInSheet::stepReady() const
{
    switch (m_step) {
    case Step::email: return m_email->text().contains(QLatin1Char('@'));
    // Counts what codeDigits() returns, not the characters typed, so spacing in the field doesn't
    // matter to the length.
    case Step::code: return AuthAPI::codeDigits(m_code->text()).size() == 6;
    case Step::password: return !m_identifier->text().isEmpty() && !m_password->text().isEmpty();
    }
    return false;
}

// The one place where state becomes visible. It changes no state of its own, so it can be called
// at any time; code that sets several members does so first and calls it once.
void SignInSheet::sync()
{
    // Indexed by the step's number, like the two label arrays below, so all three must keep the
    // order e-mail, code, password. A step added to the enum needs an entry in each.
    static const QString titles[] = {QStringLiteral("Sign in or sign up"), QStringLiteral("Check your email"),
                                     QStringLiteral("Sign in with a password")};
    const bool premium = m_account && m_account->purpose() == Account::Purpose::premium;
    m_title->setText(titles[int(m_step)]);
    m_subtitle->setText(subtitle(m_step, premium, m_email->text()));
    const std::optional<QString> notice = m_account ? m_account->notice() : std::nullopt;
    m_notice->setText(notice.value_or(QString()));
    // The account's notice belongs to the first step only, while an error shows on whichever step
    // is current.
    m_notice->setVisible(m_step == Step::email && notice.has_value());
    m_errorBanner->setText(m_error.value_or(QString()));
    m_errorBanner->setVisible(m_error.has_value());
    m_emailForm->setVisible(m_step == Step::email);
    m_codeForm->setVisible(m_step == Step::code);
    m_passwordForm->setVisible(m_step == Step::password);
    m_emailLinks->setVisible(m_step == Step::email);
    m_codeLinks->setVisible(m_step == Step::code);
    m_passwordLinks->setVisible(m_step == Step::password);
    // Locked during a request, so the address or code can't change under it. Disabling the focused
    // field takes its focus away, which is why setBusy() notes it beforehand.
    for (QLineEdit *edit : {m_email, m_code, m_identifier, m_password})
        edit->setEnabled(!m_busy);
    for (QPushButton *link : std::as_const(m_links))
        link->setEnabled(!m_busy);

    static const QString labels[] = {QStringLiteral("Email me a code"), QStringLiteral("Start playing"),
                                     QStringLiteral("Sign in")};
    static const QString busyLabels[] = {QStringLiteral("Sending…"), QStringLiteral("Checking…"),
                                         QStringLiteral("Signing in…")};
    m_primary->setText(m_busy ? busyLabels[int(m_step)] : labels[int(m_step)]);
    // Drives both the enabled state and the look: with five digits typed at the code step the
    // button is off and drawn at 45%, and the sixth brings it to full colour.
    const bool ready = stepReady() && !m_busy;
    m_primary->setEnabled(ready);
    QColor fillColor = Theme::accent;
    fillColor.setAlphaF(ready ? 1.0f : 0.45f);
    QColor textColor = Theme::onAccent;
    textColor.setAlphaF(ready ? 1.0f : 0.45f);
    m_primary->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }")
                                 .arg(Theme::css(textColor), Theme::css(fillColor)));
}

void SignInSheet::setBusy(bool busy)
{
    // Noted only on going from idle to busy, and before sync() disables the fields; afterwards
    // focusWidget() would no longer give the field the player was in.
    if (busy && !m_busy)
        m_focusBefore = focusWidget();
    m_busy = busy;
    sync();
}

// To be called after sync() has enabled the fields again, since a disabled widget is passed over.
// One that was hidden in the meantime is passed over too.
void SignInSheet::restoreFocus()
{
    if (m_focusBefore && m_focusBefore->isVisible() && m_focusBefore->isEnabled())
        m_focusBefore->setFocus();
}

// Replaces any earlier message; an empty optional hides the banner.
void SignInSheet::setError(const std::optional<QString> &error)
{
    m_error = error;
    sync();
}

// Changes the step by the player's choice and drops the last error, which belonged to the step
// being left. What was typed in the other steps stays.
void SignInSheet::showStep(Step step)
{
    m_error.reset();
    m_step = step;
    sync();
    QLineEdit *focus = step == Step::email ? m_email : step == Step::code ? m_code : m_identifier;
    // After sync(), which makes the field visible. The password step starts at the username.
    focus->setFocus();
}

void SignInSheet::reject()
{
    // Escape arrives here, and is ignored while a request is running.
    if (m_busy)
        return;
    QDialog::reject();
}

void SignInSheet::sendCode()
{
    const QString address = m_email->text().trimmed().toLower();
    if (!address.contains(QLatin1Char('@')) || m_busy || !m_account)
        return;
    // Cleared before setBusy(), whose sync() then takes the old error off the screen.
    m_error.reset();
    setBusy(true);
    const QPointer<SignInSheet> self(this);
    m_api.startEmail(address, [self, address](const std::expected<void, AuthAPI::Failure> &result) {
        if (!self)
            return;
        // Set directly, not through setBusy(), so that sync() runs once, after the rest of the
        // state is in place.
        self->m_busy = false;
        // error() may be read only when there is no value, and the order of this condition ensures
        // that.
        if (result || result.error().retryInSec) {
            // A refused resend still opens the code step: the code already sent works.
            self->m_email->setText(address);
            // With the address put back in its sent form, verifyCode() later uses the very one the
            // code went to. A refusal's message is carried over to the code step.
            self->m_error = result ? std::nullopt : std::optional<QString>(result.error().message);
            // Assigned here because showStep() would clear the error that was just set.
            self->m_step = Step::code;
            self->sync();
            self->m_code->setFocus();
            return;
        }
        // Any other failure leaves the sheet on the step it was sent from, which is the code step
        // for a resend.
        self->setError(result.error().message);
        self->restoreFocus();
    });
}

void SignInSheet::codeEdited()
{
    // Submits as soon as the sixth digit is in, without a press of the button: "123 45" waits, and
    // adding 6 sends it.
    if (AuthAPI::codeDigits(m_code->text()).size() == 6 && !m_busy)
        verifyCode();
}

void SignInSheet::verifyCode()
{
    // The length isn't checked again here; codeEdited() and the button's enabled state both see to
    // it beforehand.
    if (m_busy || !m_account)
        return;
    m_error.reset();
    setBusy(true);
    const QPointer<SignInSheet> self(this);
    // Held apart from the sheet, so a session that arrives after the sheet was closed still
    // reaches the account.
    const QPointer<Account> account = m_account;
    m_api.verifyEmail(m_email->text(), m_code->text(), [self, account](const std::expected<AuthAPI::Session, AuthAPI::Failure> &result) {
        settle(self, account, result, [](SignInSheet &sheet) { sheet.m_code->clear(); });
        // settle() puts the focus back where it was, which may be the button; after a wrong code
        // it belongs in the emptied field, so this has to follow.
        if (!result && self)
            self->m_code->setFocus();
    });
}

// Shared ending of the code and password requests. It takes the sheet as a guarded pointer instead
// of using a member call, because it must also work when the sheet no longer exists.
void SignInSheet::settle(const QPointer<SignInSheet> &self, const QPointer<Account> &account,
                         const std::expected<AuthAPI::Session, AuthAPI::Failure> &result, void (*onFailure)(SignInSheet &))
{
    if (result) {
        // The busy state ends before signedIn(), since the token change that follows can close the
        // sheet. Nothing touches the sheet after that call.
        if (self)
            self->setBusy(false);
        if (account)
            account->signedIn(*result);
        return;
    }
    if (!self)
        return;
    // Lowered before onFailure, as clearing a field there sets off sync(), which should already
    // see the sheet as idle.
    self->m_busy = false;
    if (onFailure)
        onFailure(*self);
    self->setError(result.error().message);
    // Must follow setError(), whose sync() enables the field that is to take the focus.
    self->restoreFocus();
}

void SignInSheet::signInWithPassword()
{
    // Return in the password field comes here without passing the button, so the button's
    // conditions are repeated.
    if (m_busy || m_identifier->text().isEmpty() || m_password->text().isEmpty() || !m_account)
        return;
    m_error.reset();
    setBusy(true);
    // Spaces and tabs around the name go; line breaks and letter case stay.
    QString identifier = m_identifier->text();
    // One character at a time from each end, so a name typed with two spaces before it loses both.
    // QString::trimmed() would take line breaks as well.
    while (!identifier.isEmpty() && (identifier.front() == u' ' || identifier.front() == u'\t'))
        identifier.remove(0, 1);
    while (!identifier.isEmpty() && (identifier.back() == u' ' || identifier.back() == u'\t'))
        identifier.chop(1);
    const QPointer<SignInSheet> self(this);
    const QPointer<Account> account = m_account;
    // The password goes as typed, with nothing trimmed, since a space can be part of it.
    m_api.login(identifier, m_password->text(), [self, account](const std::expected<AuthAPI::Session, AuthAPI::Failure> &result) {
        // No clean-up on failure: the name and password stay in their fields, so a slip can be
        // corrected.
        settle(self, account, result, nullptr);
    });
}
