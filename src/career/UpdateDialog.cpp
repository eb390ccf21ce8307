/*
 * Builds the whole dialog once, in the constructor, from the outcome of an update check. The
 * outcome's text becomes the title, notes follow for a newer version that has them, and a download
 * button joins OK when a newer version also has a URL. Notes and button stay null otherwise, so
 * code using their accessors must test for that. Both buttons close the dialog as accepted.
 */
#include "career/UpdateDialog.h"

#include "theme/Theme.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

UpdateDialog::UpdateDialog(const AppUpdater::Outcome &outcome, QWidget *parent, std::function<void(const QUrl &)> openURL)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Check for Updates"));
    setWindowModality(Qt::WindowModal);
    Theme::dressDialog(this);
    QPalette fill = palette();
    fill.setColor(QPalette::Window, Theme::dialogFill());
    setPalette(fill);
    setStyleSheet(Theme::dialogStyleSheet());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    m_title = Theme::label(AppUpdater::text(outcome), Theme::font(17, QFont::DemiBold), Theme::text, this);
    column->addWidget(m_title);
    if (outcome.kind == AppUpdater::Outcome::Kind::newer && !outcome.notes.isEmpty()) {
        // The notes come from the network: plain text.
        m_notes = Theme::label(outcome.notes, Theme::font(14), Theme::textDim, this);
        column->addWidget(m_notes);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    if (outcome.kind == AppUpdater::Outcome::Kind::newer && outcome.url) {
        m_download = new QPushButton(QStringLiteral("Open download page"), this);
        // Push buttons in a QDialog are auto-default, so with focus this one would answer Enter;
        // switched off, Enter is left to OK.
        m_download->setAutoDefault(false);
        const QUrl url = *outcome.url;
        auto open = openURL ? std::move(openURL) : [](const QUrl &u) { QDesktopServices::openUrl(u); };
        // Captures copies of the URL and the opener, since the click comes long after the
        // constructor's arguments are gone.
        connect(m_download, &QPushButton::clicked, this, [this, url, open] {
            open(url);
            accept();
        });
        buttons->addWidget(m_download);
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    setMinimumWidth(420);
}
