/*
 * Maps a stretch of stream time onto a slider that counts whole seconds from start_, and sends the
 * viewer's choice back as stream time. showPlace feeds it from outside; keys, groove clicks and
 * the end of a drag each emit placeChosen with start_ added again.
 */
#include "platform/media/picture/time_bar.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>

TimeBar::TimeBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setToolTip(QStringLiteral("时移"));
    setAccessibleName(toolTip());
    setFocusPolicy(Qt::TabFocus);
    setSingleStep(10);
    setPageStep(60);
    setTracking(false);
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // A drag is taken where it ends (sliderReleased); keys and the groove at once.
        if (action == SliderMove || action == SliderNoAction) return;
        // actionTriggered comes before value() changes, so the new place is read from
        // sliderPosition().
        emit placeChosen(start_ + sliderPosition());
    });
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { emit placeChosen(start_ + sliderPosition()); });
}

void TimeBar::showPlace(double start, double live, double position) {
    // Moving start_ or the range during a drag would shift the place the viewer is aiming at.
    if (isSliderDown()) return;
    start_ = start;
    const QSignalBlocker quiet(this);
    // At least 1, so that an empty buffer still leaves a range; 125.8 seconds give 0 to 125.
    setRange(0, qMax(1, int(std::floor(live - start))));
    setValue(qRound(position - start));
}

void TimeBar::mousePressEvent(QMouseEvent* event) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Off the handle, a click puts the picture where it landed, not a page further.
    if (event->button() == Qt::LeftButton && !handle.contains(event->position().toPoint())) {
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        // The handle's left edge travels this far, and its centre goes under the click: with a
        // groove of 210, a handle of 10 and a range of 3600, a click 105 into the groove gives 100
        // of 200, so 1800.
        const int span = qMax(1, groove.width() - handle.width());
        const int x = int(event->position().x()) - groove.x() - handle.width() / 2;
        const int value =
            QStyle::sliderValueFromPosition(minimum(), maximum(), qBound(0, x, span), span);
        setSliderPosition(value);
        emit placeChosen(start_ + value);
        event->accept();
        return;
    }
    QSlider::mousePressEvent(event);
}
