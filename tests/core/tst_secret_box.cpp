// Sealing stored secrets: the key file, sealed values that cannot be opened, and the
// passwords inside connect texts.

#include "core/secret_box.h"
#include "core/settings.h"
#include "support/fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

namespace {

// Gives empty bytes when the path cannot be opened as a file. The test of unfit key files relies
// on this for its folder row, where before and after are both empty.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The rights are set by chmod once the file is written, because the umask would cut the rights
// given at creation: 0602 must end up as exactly 0602. A failed QVERIFY here leaves only this
// helper; the calling test is marked failed but runs on.
void writeBytes(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// lstat reports a link itself and not its target. The result holds the file type along with the
// rights, and is 0 when nothing is there.
mode_t modeOf(const QString &path)
{
    struct stat status = {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// A failure is only logged, so the caller's own checks have to notice it.
QString sealed(const QString &plain)
{
    QString out;
    QString error;
    if (!SecretBox::seal(plain, out, &error))
        qWarning("sealing failed: %s", qPrintable(error));
    return out;
}

} // namespace

// The fixed key and nonce are set through static functions and outlast a single test, which is why
// cleanup() takes both away again.
class TestSecretBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, failed ones included, so a
    // fixed key cannot leak into a test that expects the key file to be used.
    void cleanup()
    {
        SecretBox::setFixedKeyForTesting({});
        SecretBox::setFixedNonceForTesting({});
    }

    // Follows one key file through its life, so the order matters: opening while there is none,
    // the first seal that makes it, then a second seal that must find it.
    void keyFileIsMadeOnFirstSealForItsOwnerOnly()
    {
        ProgramFolderFixture fixture;
        const QString keyFile = SecretBox::keyFilePath();
        QCOMPARE(QFileInfo(keyFile).absolutePath(), QFileInfo(Settings::filePath()).absolutePath());

        // Opening makes no key: a value from elsewhere cannot be opened, and nothing is created.
        QString plain;
        QVERIFY(!SecretBox::open(SecretBox::marker() + QStringLiteral("AAAA"), plain));
        QVERIFY(!QFileInfo::exists(keyFile));

        // Even with a umask that lets everyone read, the key file is the owner's alone.
        const mode_t oldMask = ::umask(0);
        // The old umask is put back before the first check, because a failed QVERIFY leaves the
        // function and the mask of 0 would then stay for the whole process.
        const QString first = sealed(QStringLiteral("secret"));
        ::umask(oldMask);
        QVERIFY(first.startsWith(SecretBox::marker()));
        QVERIFY(!first.contains(QStringLiteral("secret")));
        // The mask 07777 drops the file type and keeps the rights with the special bits, so a
        // stray set-user bit would fail as well.
        QCOMPARE(modeOf(keyFile) & 07777, mode_t(0600));
        QVERIFY(S_ISREG(modeOf(keyFile)));
        // The file holds the bare key bytes, with no header or line end.
        QCOMPARE(fileBytes(keyFile).size(), SecretBox::KeyBytes);
        // Nothing beside it but the settings the key belongs to: no temporary file is left.
        QCOMPARE(QDir(QFileInfo(keyFile).absolutePath()).entryList(QDir::Files | QDir::Hidden),
            (QStringList { QStringLiteral("secret.key"), QFileInfo(Settings::filePath()).fileName() }));

        // The key stays: a second seal uses it (with a fresh nonce), and both open.
        const QByteArray key = fileBytes(keyFile);
        const QString second = sealed(QStringLiteral("secret"));
        QCOMPARE(fileBytes(keyFile), key);
        QVERIFY(second != first);
        QVERIFY(SecretBox::open(first, plain));
        QCOMPARE(plain, QStringLiteral("secret"));
        QVERIFY(SecretBox::open(second, plain));
        QCOMPARE(plain, QStringLiteral("secret"));
        // The euro sign does not exist in Latin-1, so this fails if the text is narrowed to one
        // byte per character on the way.
        QVERIFY(SecretBox::open(sealed(QString::fromUtf8("pässwörd €")), plain));
        QCOMPARE(plain, QString::fromUtf8("pässwörd €"));
    }

    // A kind that starts with 0 is the octal rights to give an otherwise good key; the other words
    // pick a special case in the test. The reason is a piece of the expected error text, where the
    // rights appear in octal without the leading zero.
    void unfitKeyFilesAreRefusedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("readable by the group") << "0640"
                                               << "rights are 640";
        QTest::newRow("readable by everyone") << "0644"
                                              << "rights are 644";
        // Nobody but the owner can read this one: being able to write the key is reason enough to
        // refuse it.
        QTest::newRow("writable by everyone") << "0602"
                                              << "rights are 602";
        QTest::newRow("too short") << "short"
                                   << "32 bytes";
        QTest::newRow("too long") << "long"
                                  << "32 bytes";
        // The target has the right bytes and the rights 0600, so only the link can be the reason.
        QTest::newRow("a link to a key") << "link"
                                         << "cannot be opened";
        QTest::newRow("a folder") << "folder"
                                  << "not a file";
    }
    // A good key is made and used first, then an unfit one is put in its place. Both sealing and
    // opening must name the reason, and the unfit file must stay as it was, neither repaired nor
    // replaced.
    void unfitKeyFilesAreRefusedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        ProgramFolderFixture fixture;
        const QString keyFile = SecretBox::keyFilePath();
        // Sealed with the good key, whose bytes go back unchanged in the rows about rights. If
        // opening fails there, the cause is the key file and not the value.
        const QString earlier = sealed(QStringLiteral("secret"));
        const QByteArray key = fileBytes(keyFile);
        QVERIFY(QFile::remove(keyFile));

        if (kind.startsWith(u'0')) {
            writeBytes(keyFile, key, mode_t(kind.toUInt(nullptr, 8)));
        } else if (kind == QLatin1String("short")) {
            // One byte short of the 32 the key needs; the next case is one byte over.
            writeBytes(keyFile, key.left(31), 0600);
        } else if (kind == QLatin1String("long")) {
            writeBytes(keyFile, key + 'x', 0600);
        } else if (kind == QLatin1String("link")) {
            const QString target = fixture.path(QStringLiteral("elsewhere.key"));
            writeBytes(target, key, 0600);
            QVERIFY(QFile::link(target, keyFile));
        } else {
            // Makes a folder under the key file's own name.
            QVERIFY(QDir().mkpath(keyFile));
        }
        const mode_t modeBefore = modeOf(keyFile);
        const QByteArray bytesBefore = fileBytes(keyFile);

        QString out;
        QString error;
        QVERIFY(!SecretBox::seal(QStringLiteral("secret"), out, &error));
        QVERIFY2(error.contains(keyFile) && error.contains(reason), qPrintable(error));
        QVERIFY(!SecretBox::open(earlier, out, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // In the link row this compares the link's own mode, while the bytes on the next line are
        // read through it from the target.
        QCOMPARE(modeOf(keyFile), modeBefore);
        QCOMPARE(fileBytes(keyFile), bytesBefore);
    }

    // Nothing here needs a key file, since both keys are fixed ones.
    void valuesThatCannotBeOpened()
    {
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'a'));
        const QString value = sealed(QStringLiteral("secret"));
        const QString body = value.mid(SecretBox::marker().size());
        QString plain;
        QString error;
        // Shows that the value is good before it is damaged, so the failures below come from the
        // damage alone.
        QVERIFY(SecretBox::open(value, plain, &error));

        // Sealing "secret" gives 62 characters after the marker; cut to 61 that is one over a
        // multiple of four, a length base64 cannot have. A plus sign is not in the URL-safe
        // alphabet. Character 30 is swapped for a different one that is still valid, so decoding
        // succeeds and the later key check fails; a changed value cannot be told from one sealed
        // with another key, hence that wording.
        const struct {
            const char *what;
            QString text;
            const char *reason;
        } damaged[] = {
            { "cut short", value.left(value.size() - 1), "damaged" },
            { "marker only", SecretBox::marker(), "damaged" },
            { "a character outside the alphabet", value + u'+', "damaged" },
            { "a changed character",
                SecretBox::marker() + body.left(30) + (body.at(30) == u'A' ? u'B' : u'A') + body.mid(31),
                "another key" },
            { "not sealed", QStringLiteral("secret"), "not sealed" },
        };
        for (const auto &each : damaged) {
            QVERIFY2(!SecretBox::open(each.text, plain, &error), each.what);
            QVERIFY2(error.contains(QLatin1String(each.reason)), qPrintable(each.what + (u' ' + error)));
        }

        // The value is intact this time and only the key differs, yet the reason is the same as
        // for the changed character.
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'b'));
        QVERIFY(!SecretBox::open(value, plain, &error));
        QVERIFY2(error.contains(QLatin1String("another key")), qPrintable(error));
    }

    // With key and nonce both fixed, sealing is repeatable, which lets the length and layout of a
    // value be checked.
    void fixedKeyAndNonceGiveTheSameBytes()
    {
        ProgramFolderFixture fixture;
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'k'));
        SecretBox::setFixedNonceForTesting(QByteArray(SecretBox::NonceBytes, 'n'));
        const QString value = sealed(QStringLiteral("secret"));
        QCOMPARE(sealed(QStringLiteral("secret")), value);
        // 24 bytes of nonce, 16 of tag and 6 of text: 62 characters of base64 without padding.
        QCOMPARE(value.size(), SecretBox::marker().size() + 62);
        // 7 is the length of the marker "$sbox1$". The nonce has to come first in the decoded
        // bytes, and the abort flag makes a stray character an error where it would otherwise be
        // passed over.
        QVERIFY(QByteArray::fromBase64Encoding(value.mid(7).toLatin1(),
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals | QByteArray::AbortOnBase64DecodingErrors)
                    .decoded.startsWith(QByteArray(SecretBox::NonceBytes, 'n')));
        // A fixed key is used without making a key file.
        QVERIFY(!QFileInfo::exists(SecretBox::keyFilePath()));

        // Only the nonce is released and the key stays fixed, so the difference must come from a
        // new nonce.
        SecretBox::setFixedNonceForTesting({});
        QVERIFY(sealed(QStringLiteral("secret")) != value);
    }

    // The passwords column lists what has to be sealed, in the order it stands in the text; an
    // empty list means the text must stay as it is.
    void passwordsOfConnectTexts_data()
    {
        QTest::addColumn<QString>("connectText");
        QTest::addColumn<QStringList>("passwords");
        QTest::newRow("data source") << "ODBC;DSN=Sales;UID=sa;PWD=secret;Database=crm;" << QStringList { "secret" };
        QTest::newRow("driver and server, no database")
            << "ODBC;DSN=;Driver=SQLite3;Server=db1;UID=;PWD=secret;" << QStringList { "secret" };
        QTest::newRow("password last, no semicolon") << "ODBC;DSN=x;UID=u;PWD=se cret" << QStringList { "se cret" };
        QTest::newRow("key in lower case and spaced") << "DSN=x; pwd =secret;" << QStringList { "secret" };
        // A semicolon inside braces does not end the item, and the braces are sealed as part of
        // the value.
        QTest::newRow("value in braces with a semicolon") << "DSN=x;PWD={se;cret};" << QStringList { "{se;cret}" };
        QTest::newRow("two password items") << "PWD=one;DSN=x;PWD=two;" << QStringList { "one", "two" };
        // An empty password is not sealed, so it still reads as empty in the stored text.
        QTest::newRow("empty password stays empty") << "ODBC;DSN=x;UID=u;PWD=;" << QStringList {};
        // PWD is a value here and not a key, so it must not be taken for a password item.
        QTest::newRow("no password") << "ODBC;DSN=x;UID=PWD;" << QStringList {};
    }
    // Takes one text through seal, open and forUse, then seals the stored form again.
    void passwordsOfConnectTexts()
    {
        QFETCH(QString, connectText);
        QFETCH(QStringList, passwords);
        ProgramFolderFixture fixture;

        QString stored;
        QVERIFY(ConnectSecret::seal(connectText, stored));
        // A sealed value holds nothing that would end or split its item.
        static const QRegularExpression wholeItem(QStringLiteral("\\$sbox1\\$[A-Za-z0-9_-]+(;|$)"));
        // No password stands in the clear outside the sealed values; their random letters may
        // spell a short password by chance.
        const QString outsideSealed = QString(stored).replace(wholeItem, QStringLiteral("\\1"));
        for (const QString &password : passwords)
            QVERIFY2(!outsideSealed.contains(password), qPrintable(stored));
        QCOMPARE(stored.count(SecretBox::marker()), passwords.size());
        if (passwords.isEmpty())
            QCOMPARE(stored, connectText);
        // Equal counts show that each sealed value fills its item to the end, with nothing of the
        // old password behind it.
        QCOMPARE(int(stored.count(wholeItem)), int(passwords.size()));

        // Starts as true so that the check shows open() clearing the flag itself.
        bool unreadable = true;
        QCOMPARE(ConnectSecret::open(stored, &unreadable), connectText);
        QVERIFY(!unreadable);
        QCOMPARE(ConnectSecret::forUse(stored, &unreadable), connectText);
        QVERIFY(!unreadable);
        // A password in the clear is readable and must not raise the warning.
        QVERIFY(!ConnectSecret::hasUnreadablePassword(connectText));
        // Sealing a text whose passwords are sealed already changes nothing.
        QString again;
        // A second sealing would use a new nonce and give another text, so equality shows that the
        // sealed values were passed over.
        QVERIFY(ConnectSecret::seal(stored, again));
        QCOMPARE(again, stored);
    }

    // Sealed under key a and then read under key b, as when settings arrive without their key
    // file.
    void connectTextWithAPasswordOfAnotherKey()
    {
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'a'));
        QString stored;
        QVERIFY(ConnectSecret::seal(QStringLiteral("ODBC;DSN=x;UID=u;PWD=secret;Database=d;"), stored));
        SecretBox::setFixedKeyForTesting(QByteArray(SecretBox::KeyBytes, 'b'));

        bool unreadable = false;
        // open() hands the sealed text back unchanged and sets the flag, so saving the result
        // again does not lose the password.
        QCOMPARE(ConnectSecret::open(stored, &unreadable), stored);
        QVERIFY(unreadable);
        QVERIFY(ConnectSecret::hasUnreadablePassword(stored));
        QString again;
        // Sealing must succeed although the value cannot be opened, and must leave it alone.
        QVERIFY(ConnectSecret::seal(stored, again));
        QCOMPARE(again, stored);
        unreadable = false;
        // forUse() empties the password where open() keeps it, so the sealed characters are not
        // passed on as if they were the password. The flag was reset above to show that this call
        // sets it too.
        QCOMPARE(ConnectSecret::forUse(stored, &unreadable), QStringLiteral("ODBC;DSN=x;UID=u;PWD=;Database=d;"));
        QVERIFY(unreadable);
    }

    // The key file can be read by everyone and is therefore refused, so a password cannot be
    // sealed. The seal has to fail and must not fall back to giving out the clear text.
    void nothingIsStoredInClearWithoutAKey()
    {
        ProgramFolderFixture fixture;
        writeBytes(SecretBox::keyFilePath(), QByteArray(SecretBox::KeyBytes, 'k'), 0644);
        QString stored = QStringLiteral("unchanged");
        QString error;
        QVERIFY(!ConnectSecret::seal(QStringLiteral("DSN=x;PWD=secret;"), stored, &error));
        QVERIFY2(error.contains(SecretBox::keyFilePath()), qPrintable(error));
        QVERIFY(!stored.contains(QStringLiteral("secret")));
        // A text without a password needs no key.
        QVERIFY(ConnectSecret::seal(QStringLiteral("DSN=x;PWD=;"), stored, &error));
        QCOMPARE(stored, QStringLiteral("DSN=x;PWD=;"));
    }
};

// Starts only a QCoreApplication, so the tests above run without a display; one that needs widgets
// would call for QTEST_MAIN.
QTEST_GUILESS_MAIN(TestSecretBox)
#include "tst_secret_box.moc"
