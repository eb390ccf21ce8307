#pragma once

#include "career/PremiumAPI.h"

#include <QList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class WebPremiumAI;

// The Settings section for premium voices and AI credits: the switch, the balance, the daily
// limit with today's spending, the service's state, a notice and the packs. Built for the
// Settings window, which keeps its place empty for now.
class PremiumSection : public QWidget
{
    Q_OBJECT
public:
    explicit PremiumSection(WebPremiumAI &premium, QWidget *parent = nullptr);

    // 1000, 3000, 5000, 10000 and the status's two limits, each above 0 and at most the larger
    // of the two; ascending, no repeats.
    static QList<qint64> dailyLimitOptions(const PremiumAPI::Status &status);
    // "5000 credits ($5.00)".
    static QString optionLabel(qint64 credits);
    // "$4.99 → 5000", joined by " · ".
    static QString packsText(const QList<PremiumAPI::Pack> &packs);

    QLabel *signedOutLabel() const { return m_signedOut; }
    QCheckBox *enabledBox() const { return m_enabled; }
    QLabel *creditsValue() const { return m_credits; }
    QComboBox *dailyLimit() const { return m_limit; }
    QLabel *spentLabel() const { return m_spent; }
    QLabel *closedLabel() const { return m_closed; }
    QLabel *noticeLabel() const { return m_notice; }
    QLabel *packsValue() const { return m_packs; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    WebPremiumAI &m_premium;
    QLabel *m_signedOut = nullptr;
    QWidget *m_rows = nullptr;
    QCheckBox *m_enabled = nullptr;
    QLabel *m_credits = nullptr;
    QWidget *m_limitRow = nullptr;
    QComboBox *m_limit = nullptr;
    QLabel *m_spent = nullptr;
    QLabel *m_closed = nullptr;
    QLabel *m_notice = nullptr;
    QWidget *m_packsRow = nullptr;
    QLabel *m_packs = nullptr;
};
