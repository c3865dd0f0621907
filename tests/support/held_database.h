#pragma once
// Another program's hold on a database file: an exclusive transaction on a connection of the
// test's own, which keeps every other connection from writing until it is released.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

class HeldDatabase {
public:
    explicit HeldDatabase(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        m_held = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~HeldDatabase()
    {
        release();
        QSqlDatabase::removeDatabase(kName);
    }
    HeldDatabase(const HeldDatabase &) = delete;
    HeldDatabase &operator=(const HeldDatabase &) = delete;

    bool held() const { return m_held; }
    void release()
    {
        QSqlDatabase db = QSqlDatabase::database(kName, false);
        if (m_held)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        m_held = false;
        db.close();
    }

private:
    static inline const QString kName = QStringLiteral("another program");
    bool m_held = false;
};
