#include "core/pictures/FrameSampling_p.h"
#include "core/pictures/Pictures.h"

#include <algorithm>
#include <cmath>

namespace merrowby::FrameSampling {

QSize shownSize(QSize whole, int side, double area)
{
    const int width = whole.width();
    const int height = whole.height();
    const int longSide = std::max(width, height);
    if (longSide <= 0)
        return whole;
    double scale = longSide > side ? double(side) / longSide : 1.0;
    if (const double covered = double(width) * height * scale * scale; covered > area)
        scale *= std::sqrt(area / covered);
    if (scale >= 1)
        return whole;
    const auto shrunk = [&](int length) { return std::clamp(int(std::lround(length * scale)), 1, std::max(side, 1)); };
    return QSize(shrunk(width), shrunk(height));
}

double delay(double seconds)
{
    return seconds >= Pictures::shortestDelay ? seconds : Pictures::defaultDelay;
}

Frames::Frames(int count, int step, bool animated) : m_step(std::max(step, 1)), m_animated(animated)
{
    if (animated && count > 1)
        m_last = std::min((count - 1) / m_step, Pictures::mostFrames - 1) * m_step;
}

void Frames::keep(QImage frame, double seconds)
{
    m_frames.append(std::move(frame));
    m_delays.append(delay(seconds));
}

void Frames::pass(double seconds)
{
    if (!m_delays.isEmpty())
        m_delays.last() += delay(seconds);
}

std::optional<RemoteImages::Picture> Frames::picture()
{
    if (m_frames.isEmpty())
        return std::nullopt;
    if (m_frames.size() < 2)
        m_delays.clear();
    return RemoteImages::Picture(std::move(m_frames), std::move(m_delays));
}

} // namespace merrowby::FrameSampling
