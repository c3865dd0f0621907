#pragma once

#include <QLineEdit>

// A one-line box showing a text the user may select and copy but not change. It looks
// read-only, and tells assistive tools so: a plain read-only QLineEdit still calls itself
// editable to them.
class ReadOnlyField : public QLineEdit {
    Q_OBJECT
public:
    explicit ReadOnlyField(QWidget *parent = nullptr);
};
