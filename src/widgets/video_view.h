#pragma once
// The view of a video window: our own widget painting the window's latest picture scaled to
// its size, docked as a child of the window's owner or a window of its own with the caption.
// The start-up hands makeVideoView to the telephony layer, which makes one per video window.

#include "platform/telephony/video_window_terminal.h"

#include <QWidget>

class VideoView : public QWidget {
public:
    explicit VideoView(Tel::VideoWindow &window);

    // Takes the window's owner, place, size, caption, style and visibility.
    void follow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool thinBorder() const;

    Tel::VideoWindow &m_window;
};

std::unique_ptr<Tel::VideoWindowView> makeVideoView(Tel::VideoWindow &window);
