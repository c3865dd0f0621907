/*
 * Fills phone_book from one seeded random source inside a single transaction, and hands back the
 * phone numbers as keys to the rows.
 */
#include "support/generated_contacts.h"

#include "core/database.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QVariant>

QStringList addGeneratedContacts(const QSqlDatabase &db, int count)
{
    // Every draw below shares this generator, so adding, removing or reordering one changes the
    // values that follow it.
    QRandomGenerator random(4711);
    // The length must be at least 1, because the first letter is capitalised unconditionally.
    const auto word = [&random](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + random.bounded(26));
        text[0] = text[0].toUpper();
        return text;
    };
    const QVariant null(QMetaType::fromType<QString>());
    QStringList phones;
    Db::exec(db, QStringLiteral("BEGIN"));
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO phone_book (fname, sname, cname, phone, fax) VALUES (?, ?, ?, ?, ?)"));
    for (int i = 0; i < count; ++i) {
        // Of 100 equally likely values, 0 to 2 give an unusual last name and 3 a Null first name;
        // the other 96 give an ordinary row.
        const int kind = random.bounded(100);
        QVariant lastName = word(4 + random.bounded(8));
        if (kind == 0)
            lastName = null;
        else if (kind == 1)
            lastName = QString::number(random.bounded(10)) + word(5);
        else if (kind == 2)
            lastName = QStringLiteral(" ") + word(6);
        // Row 2 gets 1000015838.
        const QString phone = QString::number(1000000000LL + i * 7919LL);
        insert.addBindValue(kind == 3 ? null : QVariant(word(5)));
        insert.addBindValue(lastName);
        insert.addBindValue(word(8) + QStringLiteral(" Ltd"));
        insert.addBindValue(phone);
        insert.addBindValue(QString::number(2000000000LL + i));
        if (!insert.exec()) {
            Db::exec(db, QStringLiteral("ROLLBACK"));
            return {};
        }
        phones << phone;
    }
    Db::exec(db, QStringLiteral("COMMIT"));
    return phones;
}
