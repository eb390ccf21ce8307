#pragma once

#include <QObject>

// The AI-credits state over the premium account. The career subsystem supplies the real one.
class PremiumAI : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
