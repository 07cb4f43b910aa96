// Orlicon: the configurator window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <exception>

#include "core/catalogue/catalogue.h"
#include "gui/app/main_window.h"
#include "gui/app/gui_host.h"
#include "port/serial_port.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orlicon"));
    try {
        // The catalogue lives beside the executable and must be intact before any window
        // exists.
        const QString cataloguePath = QDir(QCoreApplication::applicationDirPath())
                                          .filePath(QString::fromLatin1(orl::kCatalogueFileName));
        orl::Catalogue catalogue(QFile::encodeName(cataloguePath).toStdString());
        GuiHost host;
        if (!catalogue.check(host)) return 1;

        MainWindow window(catalogue, host);
        host.setOwner(&window);
        window.context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        window.show();
        return app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Orlicon"), QString::fromUtf8(e.what()));
        return 1;
    }
}
