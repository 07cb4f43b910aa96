// Orlicon: the configurator window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QStandardPaths>
#include <exception>

#include "core/app/data_folder.h"
#include "core/catalogue/catalogue.h"
#include "gui/app/main_window.h"
#include "gui/app/gui_host.h"
#include "port/serial_port.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The title "Orlicon"; the name "orlicon" names the user's data folder, shared with the CLI.
    QApplication::setApplicationName(QStringLiteral("orlicon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orlicon"));
    try {
        // The catalogue lives beside the executable, or in the user's data folder when the
        // program's folder is read-only, and must be intact before any window exists.
        const orl::DataFolder data = orl::ChooseDataFolder(
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
            QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                .toStdString());
        const QString cataloguePath =
            data.folder.empty() ? QDir(QCoreApplication::applicationDirPath())
                                      .filePath(QString::fromLatin1(orl::kCatalogueFileName))
                                : QFile::decodeName(data.catalogue.c_str());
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
