// Orlicon: the configurator window.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <cstdio>
#include <exception>

#include "core/app/data_folder.h"
#include "core/catalogue/catalogue.h"
#include "gui/app/gui_host.h"
#include "gui/app/main_window.h"
#include "gui/app/startup.h"
#include "port/serial_port.h"

int main(int argc, char** argv) {
    // The command line first: --help and --version need no display.
    const startup::CommandLine line = startup::ParseCommandLine(argc, argv);
    switch (line.action) {
    case startup::CommandLine::Action::Help:
        std::fputs(startup::UsageText().c_str(), stdout);
        return 0;
    case startup::CommandLine::Action::Version:
        std::fputs(startup::VersionText().c_str(), stdout);
        return 0;
    case startup::CommandLine::Action::UsageError:
        std::fprintf(stderr, "orlicon: %s\n%s", line.error.c_str(), startup::UsageText().c_str());
        return 2;
    case startup::CommandLine::Action::Run:
        break;
    }
    if (const std::string why = startup::MissingDisplay(argc, argv); !why.empty()) {
        std::fputs(why.c_str(), stderr);
        return 1;
    }

    // Qt's first text needs the system's font configuration: it is read meanwhile.
    startup::FontConfigurationReader fonts;
    startup::GuardPlatformStart();
    QApplication app(argc, argv);
    startup::EndPlatformGuard();
    // The title "Orlicon"; the name "orlicon" names the user's data folder, shared with the CLI.
    QApplication::setApplicationName(QStringLiteral("orlicon"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orlicon"));
    // Qt's own dialogs, buttons and menus speak Russian like the rest of the window, and so do
    // the system's error texts inside our messages (where the system has them).
    startup::LoadQtRussian(app);
    startup::UseRussianSystemMessages();
    // No one sees an offscreen window: its messages go to stderr instead of boxes.
    const QString platform = QGuiApplication::platformName();
    const bool unattended = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    try {
        GuiHost host;
        host.setUnattended(unattended);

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
        if (!catalogue.check(host)) return 1;

        fonts.wait();
        // The pages not seen at start are built right after the first frame.
        MainWindow window(catalogue, host, MainWindow::PageBuilding::VisibleFirst);
        host.setOwner(&window);
        window.context().portFactory = [] { return std::make_unique<orl::SerialPort>(); };
        window.show();
        if (!line.file.empty()) {
            // A file that cannot be read has been reported; the window keeps the default
            // configuration.
            window.openFile(QFileInfo(QFile::decodeName(line.file.c_str())).absoluteFilePath());
        }
        startup::ExitAfterFirstPaintIfAsked(&window);
        return app.exec();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlicon: %s\n", e.what());
        if (!unattended) QMessageBox::critical(nullptr, QStringLiteral("Orlicon"), QString::fromUtf8(e.what()));
        return 1;
    }
}
