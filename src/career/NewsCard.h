#pragma once

#include "career/NewsCenter.h"

#include <QImage>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// One news item: its image (fetched over https, at most 8 MiB, cropped to fill 160 to 220 high,
// a grey placeholder until then or when it fails), title, body and button. Texts from the
// network are plain text.
class NewsCard : public QWidget
{
    Q_OBJECT
public:
    // `openURL` opens the button's https link; `onButton` runs after it (the popup's close).
    NewsCard(const NewsCenter::Item &item, std::function<void(const QUrl &)> openURL, std::function<void()> onButton = {},
             WebTransport::Send transport = {}, QWidget *parent = nullptr);

    static constexpr qint64 maxImageBytes = 8 << 20;
    static constexpr qint64 maxImagePixels = 40'000'000;

    QLabel *titleLabel() const { return m_title; }
    QLabel *bodyLabel() const { return m_body; }
    QPushButton *button() const { return m_button; }
    QWidget *imageFrame() const { return m_image; }
    bool imageLoaded() const;

    // Decodes `bytes` as an image within the pixel limit; null otherwise.
    static QImage decodeImage(const QByteArray &bytes);

private:
    QLabel *m_title = nullptr;
    QLabel *m_body = nullptr;
    QPushButton *m_button = nullptr;
    QWidget *m_image = nullptr;
};
