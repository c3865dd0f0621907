#pragma once
// "Select A File": the picker of one view in the send log, for a fax with more than one thing
// to show ("Cover Page" first when the fax has one, then its page files). A double-click opens
// an item and the picker stays up; Escape hides it.

#include <QDialog>
#include <QString>

#include <functional>

class QPushButton;
class QTreeWidget;

class FaxSelect : public QDialog {
    Q_OBJECT
public:
    // `open` is called with the text of the item double-clicked.
    FaxSelect(std::function<void(const QString &, QWidget *)> open, QWidget *parent = nullptr);

    void addItem(const QString &text);
    // The single column as wide as the list less 100 twips.
    void fitColumn();
    QStringList items() const;
    // Opens the item at this row, as a double-click does.
    void openItem(int row);

    int showModal();
    static void setTestDriver(std::function<void(FaxSelect &)> driver);

    QTreeWidget *FaxList;
    QPushButton *CancelButton;

private:
    std::function<void(const QString &, QWidget *)> m_open;
};
