#pragma once
// The rows of the phone book window's list: per row its text (the "Name" column), cells 1 to
// 5 (company, fax, phone, IP address, directory ID) and its key ("p" + phone_id for a row of
// the internal table, empty for a row of an external source).

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

struct PhoneListRow {
    QString text;
    std::array<QString, 5> cells;
    QString key;
};

class PhoneListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit PhoneListModel(QObject *parent = nullptr);

    // "Name", "Company", "Fax", "Phone", "Ip Address", and "Use ID" with six columns.
    void setColumnCount(int columns);
    void setRows(QList<PhoneListRow> rows);
    const PhoneListRow &row(int index) const { return m_rows.at(index); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PhoneListRow> m_rows;
    int m_columns = 5;
};
