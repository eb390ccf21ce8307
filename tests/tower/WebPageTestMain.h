#pragma once

// The main of a tower test that opens web pages: the qf3d scheme is registered and the web
// engine prepared before the application object exists.

#include "common/WebEngineTestEnv.h"
#include "tower/Tower3DFiles.h"

#include <QApplication>
#include <QtTest>

#define QF_WEB_PAGE_TEST_MAIN(TestObject)                                                                          \
    int main(int argc, char **argv)                                                                                \
    {                                                                                                              \
        prepareWebEngineTestEnv();                                                                                 \
        Tower3DFiles::registerScheme();                                                                            \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                \
        QApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                           \
        return QTest::qExec(&test, argc, argv);                                                                    \
    }
