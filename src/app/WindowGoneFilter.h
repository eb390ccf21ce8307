#pragma once

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

#include <functional>

// Another X client destroyed one of this program's windows (no close request comes first, so
// nothing else hears of it): `gone` runs with the window's id. Under another platform it hears
// nothing.
class WindowGoneFilter final : public QAbstractNativeEventFilter
{
public:
    explicit WindowGoneFilter(std::function<void(quintptr)> gone);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    std::function<void(quintptr)> m_gone;
};
