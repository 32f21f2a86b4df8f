#pragma once

// A test main that runs the test object inside our application object, so the toolkit's
// style, palettes and theme icons apply.
#include "quor/dapplication.h"

#include <QtTest>

#define QUOR_TEST_MAIN(TestObject)                                                                  \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        Quor::Widget::DApplication app(argc, argv);                                                \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
