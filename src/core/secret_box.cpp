/*
 * Seals single texts with libsodium's secret box and applies that to the password items inside
 * connect texts. Sealing and opening both start libsodium, load the key into a self-wiping holder
 * and work on one byte layout: nonce, authentication tag, ciphertext. The key comes from a fixed
 * in-memory value when one is set, otherwise from the key file, which only sealing may create. The
 * connect text functions share one regular expression pass that rewrites password values and
 * copies everything else through unchanged.
 */
#include "core/secret_box.h"

#include "core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

// The header spells these sizes as plain numbers; the buffer sizes and copies below rely on them
// matching libsodium's.
static_assert(SecretBox::KeyBytes == crypto_secretbox_KEYBYTES);
static_assert(SecretBox::NonceBytes == crypto_secretbox_NONCEBYTES);

namespace SecretBox {

namespace {

constexpr auto kBase64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Empty means that no fixed key is set. The setter stores either exactly KeyBytes bytes or
// nothing, which is what makes the unchecked memcpy in loadKey stay in bounds.
QByteArray &fixedKey()
{
    static QByteArray key;
    return key;
}

QByteArray &fixedNonce()
{
    static QByteArray nonce;
    return nonce;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool sodiumReady(QString *error)
{
    // sodium_init returns 1 when it has already run, so calling this before every operation is
    // harmless; only a negative result is a failure.
    if (sodium_init() < 0)
        return fail(error, QStringLiteral("the cryptography library could not start"));
    return true;
}

// The key, wiped from memory when it goes.
class Key {
public:
    Key() = default;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    ~Key() { sodium_memzero(m_bytes, sizeof m_bytes); }
    unsigned char *data() { return m_bytes; }
    const unsigned char *data() const { return m_bytes; }

private:
    unsigned char m_bytes[KeyBytes] = {};
};

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        close();
        m_fd = fd;
    }
    bool close()
    {
        // The member is cleared before the call, so the destructor cannot close the same number
        // again after it may have been reused. An already empty holder counts as closed.
        const int fd = std::exchange(m_fd, -1);
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    // write may take fewer bytes than asked, so the loop moves on by what was taken and repeats a
    // call that a signal interrupted.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= size_t(written);
    }
    return true;
}

bool readAll(int fd, unsigned char *data, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before size bytes arrived, which is a failure here and not a
        // short success.
        if (got <= 0)
            return false;
        data += got;
        size -= size_t(got);
    }
    return true;
}

// A new key file, made under a temporary name that mkstemp creates with the owner's rights
// only and then linked to its name, so that the key is never readable by others, never
// half written under its name, and a key file made meanwhile by another process wins.
bool createKeyFile(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(error, QStringLiteral("the folder %1 cannot be made").arg(folder));
    // mkstemp overwrites the X characters in this buffer, so afterwards it holds the real name
    // that link and unlink need. The file sits in the key's own folder because a hard link cannot
    // cross file systems.
    QByteArray temporary = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    FileDescriptor file(::mkstemp(temporary.data()));
    if (!file.isValid())
        return fail(error, QStringLiteral("the key file %1 cannot be made: %2").arg(path, systemError(errno)));

    Key key;
    randombytes_buf(key.data(), KeyBytes);
    // The key bytes are flushed to disk before the final name exists, so a crash cannot leave that
    // name on an incomplete key.
    const bool written = ::fchmod(file.get(), S_IRUSR | S_IWUSR) == 0 && writeAll(file.get(), key.data(), KeyBytes)
        && ::fsync(file.get()) == 0;
    // Saved at once, since close, link and unlink below may each change errno.
    const int writeError = errno;
    const bool closed = file.close();
    // link refuses an existing name, where rename would replace it. EEXIST counts as success: the
    // key made here is dropped and readKeyFile opens the one already there.
    const bool linked = written && closed
        && (::link(temporary.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (!written || !closed)
        return fail(error, QStringLiteral("the key file %1 cannot be written: %2").arg(path, systemError(writeError)));
    if (!linked)
        return fail(error, QStringLiteral("the key file %1 cannot be made: %2").arg(path, systemError(linkError)));
    // Flushing the folder makes the new name itself last through a crash. It is a best effort
    // whose failure is ignored.
    FileDescriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.isValid())
        ::fsync(directory.get());
    return true;
}

bool readKeyFile(const QString &path, Key &key, bool createWhenMissing, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. The checks below use fstat
    // on this descriptor, so the file examined is the very one that is read.
    FileDescriptor file(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.isValid() && errno == ENOENT && createWhenMissing) {
        if (!createKeyFile(path, error))
            return false;
        file.reset(::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!file.isValid()) {
        if (errno == ENOENT)
            return fail(error, QStringLiteral("there is no key file %1").arg(path));
        return fail(error, QStringLiteral("the key file %1 cannot be opened: %2").arg(path, systemError(errno)));
    }

    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
        return fail(error, QStringLiteral("the key file %1 cannot be read: %2").arg(path, systemError(errno)));
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        return fail(error, QStringLiteral("the key file %1 is not a file of this user").arg(path));
    // Any group or other bit refuses the file: mode 0640 leaves 040 after the mask, and the
    // message shows 640.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        return fail(error,
            QStringLiteral("the key file %1 may be used by other users (its rights are %2, they must be 600)")
                .arg(path)
                .arg(status.st_mode & 0777, 3, 8, QLatin1Char('0')));
    }
    if (status.st_size != KeyBytes)
        return fail(error, QStringLiteral("the key file %1 is not %2 bytes long").arg(path).arg(KeyBytes));
    if (!readAll(file.get(), key.data(), KeyBytes))
        return fail(error, QStringLiteral("the key file %1 cannot be read").arg(path));
    return true;
}

bool loadKey(Key &key, bool createWhenMissing, QString *error)
{
    if (!fixedKey().isEmpty()) {
        std::memcpy(key.data(), fixedKey().constData(), KeyBytes);
        return true;
    }
    return readKeyFile(keyFilePath(), key, createWhenMissing, error);
}

} // namespace

QString marker()
{
    return QStringLiteral("$sbox1$");
}

bool isSealed(const QString &value)
{
    return value.startsWith(marker());
}

QString keyFilePath()
{
    return QFileInfo(Settings::filePath()).absolutePath() + QStringLiteral("/secret.key");
}

bool seal(const QString &plain, QString &sealed, QString *error)
{
    Key key;
    if (!sodiumReady(error) || !loadKey(key, true, error))
        return false;
    const QByteArray message = plain.toUtf8();
    // The text "abc" takes 24 + 16 + 3 = 43 bytes, which become 58 base64 characters after the 7
    // of the marker.
    QByteArray nonceAndBox(NonceBytes + crypto_secretbox_MACBYTES + message.size(), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(nonceAndBox.data());
    // A nonce must not repeat under one key, so each seal draws a new one and the same text gives
    // a different value each time. It is stored in front because opening needs it.
    if (fixedNonce().isEmpty())
        randombytes_buf(nonce, NonceBytes);
    else
        std::memcpy(nonce, fixedNonce().constData(), NonceBytes);
    crypto_secretbox_easy(nonce + NonceBytes, reinterpret_cast<const unsigned char *>(message.constData()),
        quint64(message.size()), nonce, key.data());
    sealed = marker() + QString::fromLatin1(nonceAndBox.toBase64(kBase64Options));
    return true;
}

bool open(const QString &sealed, QString &plain, QString *error)
{
    if (!isSealed(sealed))
        return fail(error, QStringLiteral("the value is not sealed"));
    const QByteArray encoded = sealed.mid(marker().size()).toLatin1();
    const auto decoded
        = QByteArray::fromBase64Encoding(encoded, kBase64Options | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &nonceAndBox = decoded.decoded;
    // Encoding again accepts just one spelling of the bytes: "QR" decodes to the same byte as "QQ"
    // but is refused. The shortest valid value is 24 + 16 = 40 bytes, an empty text; the check
    // also keeps the message size below from going negative.
    if (!decoded || nonceAndBox.toBase64(kBase64Options) != encoded
        || nonceAndBox.size() < NonceBytes + int(crypto_secretbox_MACBYTES))
        return fail(error, QStringLiteral("the sealed value is damaged"));

    Key key;
    // No key is created here, because a new one could not open a value sealed earlier.
    if (!sodiumReady(error) || !loadKey(key, false, error))
        return false;
    const auto *nonce = reinterpret_cast<const unsigned char *>(nonceAndBox.constData());
    QByteArray message(nonceAndBox.size() - NonceBytes - crypto_secretbox_MACBYTES, Qt::Uninitialized);
    // The tag is verified before any text is released, so on failure plain keeps its former
    // content.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(message.data()), nonce + NonceBytes,
            quint64(nonceAndBox.size() - NonceBytes), nonce, key.data())
        != 0) {
        return fail(error, QStringLiteral("the sealed value was made under another key, or is damaged"));
    }
    plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), size_t(message.size()));
    return true;
}

void setFixedKeyForTesting(const QByteArray &key)
{
    fixedKey() = key.size() == KeyBytes ? key : QByteArray();
}

void setFixedNonceForTesting(const QByteArray &nonce)
{
    fixedNonce() = nonce.size() == NonceBytes ? nonce : QByteArray();
}

} // namespace SecretBox

namespace ConnectSecret {

namespace {

// Each password value of a connect text replaced by what the function makes of it.
template <typename Function> QString replacePasswords(const QString &connectText, Function replace)
{
    // Group 3 is the value. The braced form is tried first, so in "PWD={a;b};UID=u" it is "{a;b}",
    // braces included; an unclosed brace runs to the end of the text. The key must start an item,
    // so "XPWD=" does not match.
    static const QRegularExpression password(
        QStringLiteral("(^|;)(\\s*PWD\\s*=)(\\{[^}]*\\}?|[^;]*)"), QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = password.globalMatch(connectText);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // For "UID=a;PWD=b;X=1" this copies "UID=a;PWD=", the replacement for "b" follows, and
        // ";X=1" is added after the loop.
        out += QStringView(connectText).mid(done, match.capturedStart(3) - done);
        out += replace(match.captured(3));
        done = match.capturedEnd(3);
    }
    out += QStringView(connectText).mid(done);
    return out;
}

// What becomes of a sealed password that fails to open: kept for saving back, or emptied for the
// driver.
enum UnreadablePassword { KeepUnreadable, EmptyUnreadable };

QString openPasswords(const QString &connectText, UnreadablePassword unreadablePassword, bool *unreadable)
{
    bool allOpened = true;
    const QString opened = replacePasswords(connectText, [&](const QString &value) {
        QString plain;
        if (!SecretBox::isSealed(value))
            return value;
        if (SecretBox::open(value, plain))
            return plain;
        // One failure does not stop the pass; later passwords are still tried.
        allOpened = false;
        return unreadablePassword == KeepUnreadable ? value : QString();
    });
    if (unreadable)
        *unreadable = !allOpened;
    return opened;
}

} // namespace

bool seal(const QString &connectText, QString &stored, QString *error)
{
    bool sealedAll = true;
    QString reason;
    stored = replacePasswords(connectText, [&](const QString &value) {
        // After the first failure the remaining values pass through untouched, so the reason stays
        // that of the first. The partly sealed result is cleared below. A text with only empty or
        // sealed passwords never needs the key.
        if (value.isEmpty() || SecretBox::isSealed(value) || !sealedAll)
            return value;
        QString sealed;
        sealedAll = SecretBox::seal(value, sealed, &reason);
        return sealed;
    });
    if (!sealedAll) {
        stored.clear();
        if (error)
            *error = reason;
    }
    return sealedAll;
}

QString open(const QString &stored, bool *unreadable)
{
    return openPasswords(stored, KeepUnreadable, unreadable);
}

QString forUse(const QString &connectText, bool *passwordUnreadable)
{
    return openPasswords(connectText, EmptyUnreadable, passwordUnreadable);
}

bool hasUnreadablePassword(const QString &connectText)
{
    bool sealedFound = false;
    // The pass serves only to visit the values; its result is dropped. No opening is tried, so the
    // answer is meaningful for a text that has already been through open, where a marker remains
    // only on a password that failed.
    replacePasswords(connectText, [&](const QString &value) {
        sealedFound = sealedFound || SecretBox::isSealed(value);
        return value;
    });
    return sealedFound;
}

} // namespace ConnectSecret
