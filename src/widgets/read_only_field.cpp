/*
 * Describes a ReadOnlyField to assistive tools through Qt's accessibility layer. The first field
 * constructed registers a factory; Qt asks it for an interface by class name, and the interface
 * reads text, cursor and selection straight from the line edit, keeping no copy that could go
 * stale.
 */
#include "widgets/read_only_field.h"

#include <QAccessibleWidget>

namespace {

// A text for reading and selecting, never for editing.
class ReadOnlyFieldAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyFieldAccessible(QLineEdit *field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
    }

    // The cast matters: the text interface is a second base at another address, and a bare `this`
    // turned into void * would point at the wrong part of the object.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Corrects what the EditableText role and the base class suggest, while the text stays
        // selectable.
        state.editable = false;
        state.readOnly = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Value ? field()->text() : QAccessibleWidget::text(kind);
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A line edit has at most one selection, so any index but 0 reports the empty range 0 to
        // 0.
        if (selectionIndex == 0 && field()->hasSelectedText()) {
            *startOffset = field()->selectionStart();
            *endOffset = field()->selectionEnd();
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { field()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        // The caller gives start and end, QLineEdit wants start and length: 2 to 5 selects three
        // characters.
        field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int startOffset, int endOffset) const override
    {
        return field()->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return QString();
    }

private:
    // The cast holds because the factory below makes this interface for ReadOnlyField objects
    // only.
    QLineEdit *field() const { return static_cast<QLineEdit *>(widget()); }
};

QAccessibleInterface *readOnlyFieldAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String(ReadOnlyField::staticMetaObject.className()))
        return new ReadOnlyFieldAccessible(static_cast<ReadOnlyField *>(object));
    // Null leaves other classes to the other factories and Qt's own.
    return nullptr;
}

} // namespace

ReadOnlyField::ReadOnlyField(QWidget *parent)
    : QLineEdit(parent)
{
    // A static local runs its initialiser once, so the factory is registered a single time however
    // many fields are made.
    [[maybe_unused]] static const bool spoken = [] {
        QAccessible::installFactory(readOnlyFieldAccessible);
        return true;
    }();
    setReadOnly(true);
    // The window's colour behind the text, as the desktop draws boxes nobody types into.
    QPalette shown = palette();
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    setPalette(shown);
}
