#pragma once

#include <QColor>
#include "common/TestPaths.h"
#include <QCoreApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

// Shows the widget at `size` on the ink background and saves it beside the test binaries.
inline bool grabTo(QWidget &w, const QString &name, QSize size = {360, 640})
{
    w.resize(size);
    w.setAutoFillBackground(true);
    QPalette p = w.palette();
    p.setColor(QPalette::Window, QColor(5, 8, 13));
    w.setPalette(p);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return false;
    QCoreApplication::processEvents();
    return w.grab().save((qfBinDir() + QStringLiteral("/")) + name + QStringLiteral(".png"));
}
