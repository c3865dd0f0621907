#pragma once
// The cover page previews: one white page per cover choice ("Confidential!", "For Your
// Information", "Urgent!") showing the cover fields of one fax. Callers fill the fields, then
// ShowCoverPage shows the matching preview modally; while one is shown its flag is -1, so the
// fax printer can hide it when a print job comes in.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

extern QString gCoverType; // the cover text that selects the preview
extern QString gCoverToName;
extern QString gCoverToCompany;
extern QString gCoverToFax;
extern QString gCoverFromName;
extern QString gCoverFromCompany;
extern QString gCoverFromFax;
extern QString gCoverFromPhone;
extern QString gCoverDateTime;
extern QString gCoverPages; // "?" until the fax has been sent
extern QString gCoverSubject;
extern QString gCoverComments;

// -1 from before the preview is made until after it is gone, else 0.
extern qint16 gCoverConShowing;
extern qint16 gCoverFYIShowing;
extern qint16 gCoverUrgShowing;

// Shows the preview whose cover text equals gCoverType, lower-cased and whole (no trimming),
// and returns once it has been closed; returns at once for any other text.
void ShowCoverPage();

// One preview page; it takes the cover fields when it is made. Escape hides it, through the
// hidden CancelButton.
class CoverPreview : public QDialog {
    Q_OBJECT
public:
    QLabel *To_Name;
    QLabel *To_Company;
    QLabel *To_Fax;
    QLabel *From_Name;
    QLabel *From_Company;
    QLabel *From_Fax;
    QLabel *From_Phone;
    QLabel *Date_Time;
    QLabel *Pages;
    QLabel *Subject;
    QLabel *Comment;
    QPushButton *CancelButton;

    void reject() override;

protected:
    enum class Design { Confidential, ForYourInformation, Urgent };
    CoverPreview(Design design, const char *name, QWidget *parent);
};

class CoverCon : public CoverPreview {
    Q_OBJECT
public:
    explicit CoverCon(QWidget *parent = nullptr);
    static void setTestDriver(std::function<void(CoverCon &)> driver);
};

class CoverFYI : public CoverPreview {
    Q_OBJECT
public:
    explicit CoverFYI(QWidget *parent = nullptr);
    static void setTestDriver(std::function<void(CoverFYI &)> driver);
};

class CoverUrg : public CoverPreview {
    Q_OBJECT
public:
    explicit CoverUrg(QWidget *parent = nullptr);
    static void setTestDriver(std::function<void(CoverUrg &)> driver);
};
