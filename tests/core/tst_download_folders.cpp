/*
 * Checks which folder is used for downloads by pointing HOME and XDG_DOWNLOAD_DIR at a temporary
 * home. Each test starts from an empty home with the variable unset, and the former values are put
 * back after the last one.
 */
#include "core/download_folders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The two rules for the download folder, and the variable that points the registered one
// elsewhere.
class TestDownloadFolders : public QObject {
    Q_OBJECT
private:
    QTemporaryDir home_;
    // Read while the object is constructed, before the first init() replaces the variables.
    QByteArray old_home_ = qgetenv("HOME");
    QByteArray old_downloads_ = qgetenv("XDG_DOWNLOAD_DIR");

private slots:
    void init()
    {
        qputenv("HOME", home_.path().toLocal8Bit());
        qunsetenv("XDG_DOWNLOAD_DIR");
        QDir(home_.path()).removeRecursively();
        // removeRecursively deletes the home folder itself as well, so it has to be made again.
        QDir().mkpath(home_.path());
    }
    void cleanupTestCase()
    {
        qputenv("HOME", old_home_);
        qputenv("XDG_DOWNLOAD_DIR", old_downloads_);
    }

    void in_home_is_downloads_when_it_exists_else_home()
    {
        QCOMPARE(download_folders::in_home(), QDir::homePath());
        QVERIFY(QDir(home_.path()).mkdir(QStringLiteral("Downloads")));
        QCOMPARE(download_folders::in_home(), QDir(home_.path()).filePath(QStringLiteral("Downloads")));
    }

    void the_registered_folder_is_the_variables_when_it_names_a_folder()
    {
        const QString elsewhere = QDir(home_.path()).filePath(QStringLiteral("tai-ve"));
        qputenv("XDG_DOWNLOAD_DIR", elsewhere.toLocal8Bit());
        // A path that does not exist is passed over; the same value counts once the folder is
        // there.
        QVERIFY(download_folders::registered() != elsewhere); // not there yet
        QVERIFY(QDir().mkpath(elsewhere));
        QCOMPARE(download_folders::registered(), elsewhere);
        QCOMPARE(download_folders::in_home(), QDir::homePath()); // the other rule keeps to the home folder
    }
};

QTEST_MAIN(TestDownloadFolders)
#include "tst_download_folders.moc"
