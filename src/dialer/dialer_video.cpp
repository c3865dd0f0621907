// The video windows and the camera of the dialer's own video calls, and the boxes that docked
// video windows go into (the line windows' calls use them too).

#include "core/settings.h"
#include "core/timer.h"
#include "dialer/dialer_form.h"

#include <QPlainTextEdit>

VideoBox DialerForm::otherPartyBox() const
{
    return { OtherPartyBox, OtherPartyBox->size() };
}

VideoBox DialerForm::previewBox() const
{
    return { PreviewBox, PreviewBox->size() };
}

// The docked video windows of the call that ended go dark: their last pictures do not stay.
void DialerForm::clearVideoBoxes()
{
    for (QWidget *box : { PreviewBox, OtherPartyBox }) {
        if (!box)
            continue; // the window is still being built
        for (QWidget *view : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            view->hide();
    }
}

QString DialerForm::otherPartyCaption() const
{
    return NumberToDial->toPlainText().section(QStringLiteral("\n"), 0, 0);
}

void DialerForm::showVideoOfOwnCall(const Tel::CallPtr &call)
{
    ShowVideoWindowTerminals(call);
    if (Settings::read(QStringLiteral("ipdialer"), QStringLiteral("usecamera"), QStringLiteral("1")) == u"1")
        SetCamera();
}

// The dialer's copies report nothing.
void DialerForm::ShowVideoWindowTerminals(const Tel::CallPtr &call)
{
    CallMedia::ShowVideoWindowTerminals(call, m_ownCall->media(), videoPlacement(), SetCameraWindowTimer);
}

void DialerForm::SetCamera()
{
    CallMedia::SetCamera(m_ownCall->media());
}

void DialerForm::SetCameraWindowTimer_Timer()
{
    CallMedia::placePreviewWindow(SetCameraWindowTimer, m_ownCall->media(), videoPlacement());
}

CallMedia::VideoPlacement DialerForm::videoPlacement() const
{
    CallMedia::VideoPlacement placement;
    placement.floating = CallMedia::floatingVideoWindows();
    placement.remoteCaption = otherPartyCaption();
    placement.otherParty = otherPartyBox();
    placement.preview = previewBox();
    return placement;
}
