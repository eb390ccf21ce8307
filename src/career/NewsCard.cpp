/*
 * Builds the widget for one news item, all of it in the constructor: the title is always there,
 * while image, body and button appear only when the item has them. The image request starts there
 * too, and its answer later goes through decodeImage into the frame. Nothing else changes after
 * construction. The frame's class is private to this code, so the card holds it as a plain QWidget
 * and casts it back when asked whether a picture has loaded.
 */
#include "career/NewsCard.h"

#include "lobby/LobbyStyle.h"
#include "theme/Theme.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The image's frame: the picture cropped to fill it, or the placeholder.
class NewsImage : public QWidget
{
public:
    explicit NewsImage(QWidget *parent) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumHeight(160);
        setMaximumHeight(220);
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        // The preferred height follows the picture's proportions, so the layout has to ask for it
        // again.
        updateGeometry();
        update();
    }
    bool loaded() const { return !m_image.isNull(); }
    bool hasHeightForWidth() const override { return true; }
    // At a width of 340 a 1600 by 900 picture gets 191. A wide 1600 by 400 one would get 85 and is
    // raised to 160; a square one would get 340 and is cut to 220. The early return also keeps the
    // division from meeting a width of 0.
    int heightForWidth(int width) const override
    {
        if (m_image.isNull() || m_image.width() == 0)
            return 160;
        return std::clamp(width * m_image.height() / m_image.width(), 160, 220);
    }
    QSize sizeHint() const override { return {340, heightForWidth(340)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        // Set before either branch draws, so the placeholder and the picture get the same rounded
        // corners.
        p.setClipPath(clip);
        if (m_image.isNull()) {
            p.fillRect(rect(), Theme::cardRaised);
            return;
        }
        // Aspect fill: scaled to cover, the excess cropped around the centre.
        const QSizeF cover = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        // The offsets are zero or negative. A square picture in a frame of 340 by 220 is scaled to
        // 340 by 340 and starts at y = -60, losing 60 at the top and at the bottom.
        const QRectF target((width() - cover.width()) / 2, (height() - cover.height()) / 2, cover.width(), cover.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

} // namespace

QImage NewsCard::decodeImage(const QByteArray &bytes)
{
    if (bytes.size() > maxImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the size without decoding the pixels. It is invalid for unreadable data and for
    // formats that cannot report one, and both are refused. The product below is taken in 64 bits,
    // as 100000 by 100000 would overflow an int.
    const QSize size = reader.size();
    // Judged before decoding: a small file can claim a huge picture.
    if (!size.isValid() || qint64(size.width()) * size.height() > maxImagePixels)
        return {};
    QImage image = reader.read();
    return image;
}

NewsCard::NewsCard(const NewsCenter::Item &item, std::function<void(const QUrl &)> openURL, std::function<void()> onButton,
                   WebTransport::Send transport, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (item.imageURL) {
        auto *image = new NewsImage(this);
        m_image = image;
        column->addWidget(image);
        WebRequest request;
        request.url = *item.imageURL;
        request.maxBytes = maxImageBytes;
        // The answer can arrive after the card is gone. The guard turns null with the frame, and
        // the raw pointer beside it is used only once the guard has been checked.
        const QPointer<QWidget> guard(image);
        WebTransport::orNetwork(std::move(transport))(request, [guard, image](const WebAnswer &answer) {
            // Any failure leaves the placeholder in place; no retry follows.
            if (!guard || answer.error || answer.status != 200)
                return;
            const QImage decoded = decodeImage(answer.body);
            if (!decoded.isNull())
                image->setImage(decoded);
        });
    }
    m_title = Theme::label(item.title, Theme::systemFont(24, QFont::DemiBold), Theme::text, this);
    column->addWidget(m_title);
    if (!item.body.isEmpty()) {
        m_body = Theme::label(item.body, Theme::systemFont(16), Theme::textDim, this);
        column->addWidget(m_body);
    }
    // Both halves are needed. NewsCenter leaves buttonURL empty for a link that is not https, so
    // such an item shows no button.
    if (item.buttonLabel && item.buttonURL) {
        m_button = new QPushButton(Theme::plainTitle(*item.buttonLabel), this);
        // In a dialog, an auto-default button could be pressed by the Enter key.
        m_button->setAutoDefault(false);
        m_button->setFont(Theme::systemFont(16, QFont::DemiBold));
        m_button->setFixedHeight(42);
        m_button->setCursor(Qt::PointingHandCursor);
        m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 10px;"
                                               " padding: 0 18px; }")
                                    .arg(Theme::css(Theme::onAccent), Theme::css(Theme::accent)));
        column->addWidget(m_button, 0, Qt::AlignLeft);
        // Copied because the item is only a reference and may be gone by the time of a click.
        const QUrl url = *item.buttonURL;
        connect(m_button, &QPushButton::clicked, this, [url, openURL, onButton] {
            if (openURL)
                openURL(url);
            if (onButton)
                onButton();
        });
    }
    // Extra height goes below the content, never between its parts.
    column->addStretch();
}

// False as well for an item without an image, where no frame was made. The cast holds because
// m_image is only ever set to a NewsImage.
bool NewsCard::imageLoaded() const
{
    return m_image && static_cast<NewsImage *>(m_image)->loaded();
}
