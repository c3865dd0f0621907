#include "fax/client/fax_number_keys.h"

#include "core/station_address.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

#include <algorithm>

namespace FaxNumberKeys {

namespace {

bool isNumberCharacter(QChar c)
{
    return QStringLiteral("0123456789!#*,-").contains(c);
}

bool isNumberText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), isNumberCharacter);
}

// What may still grow into an address as typed: a text of address characters that begins with
// a letter (a host name or URI), or the beginning of an IPv4 address and its port. So letters
// after a number's digits are still dropped.
bool isAddressBeginning(const QString &text)
{
    static const QRegularExpression ipv4(QStringLiteral("^\\d{1,3}(?:\\.\\d{0,3}){0,3}(?::\\d{0,5})?$"));
    if (!std::all_of(text.begin(), text.end(), StationAddress::isAddressCharacter))
        return false;
    return (!text.isEmpty() && text.at(0).isLetter()) || ipv4.match(text).hasMatch();
}

// The editor's text once the typed text replaces its selection, or goes in at the cursor.
QString textAfter(const QLineEdit &editor, const QString &typed)
{
    QString text = editor.text();
    if (editor.hasSelectedText())
        return text.replace(editor.selectionStart(), editor.selectedText().size(), typed);
    return text.insert(editor.cursorPosition(), typed);
}

bool takesKey(QObject *watched, const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Backspace)
        return true;
    const QString typed = key.text();
    if (typed.isEmpty() || !typed.at(0).isPrint())
        return true;
    auto *editor = qobject_cast<QLineEdit *>(watched);
    if (auto *combo = qobject_cast<QComboBox *>(watched))
        editor = combo->lineEdit();
    const QString text = editor ? textAfter(*editor, typed) : typed;
    return isNumberText(text) || isAddressBeginning(text);
}

class KeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && !takesKey(watched, *static_cast<QKeyEvent *>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool isFaxDestination(const QString &text)
{
    static const QRegularExpression addressMark(QStringLiteral("[A-Za-z:@]"));
    return !text.contains(addressMark) || StationAddress::isAddress(text);
}

void guard(QWidget *box)
{
    auto *filter = new KeyFilter(box);
    box->installEventFilter(filter);
    if (auto *combo = qobject_cast<QComboBox *>(box); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(filter);
}

} // namespace FaxNumberKeys
