// The Qt serial port needs an application object: the link tests make one, once.
#pragma once

#include <QCoreApplication>

namespace orl::e2e {

inline QCoreApplication* ensureQtApplication() {
    static int argc = 1;
    static char name[] = "test_link";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    return QCoreApplication::instance();
}

}  // namespace orl::e2e
