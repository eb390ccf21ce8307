#pragma once

#include <QtTest>

// QVERIFY for a std::expected, printing its message on failure (QVERIFY2 would evaluate
// error() on a value too, which is undefined).
#define QF_VERIFY_EXPECTED(e)                                                                  \
    QVERIFY2((e).has_value(), (e).has_value() ? "" : qPrintable((e).error()))
