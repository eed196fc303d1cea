/*
 * Moves locations between a back stack, the current place and a forward stack. Going forward
 * reuses pushLocation, while going back fills the forward stack itself.
 */
#include "guilib/history/LocationHistory.h"

namespace VelLox::Gui {

namespace {

void trim(QList<LocationPtr>& stack, qint64 limit)
{
    while (stack.size() > limit)
        stack.removeFirst();
}

} // namespace

void LocationHistory::pushLocation(const LocationPtr& location)
{
    // Leaves both stacks and the current pointer untouched.
    if (m_currentLocation && location && m_currentLocation->isSameAs(*location))
        return;
    if (m_currentLocation)
        m_previousLocations.append(m_currentLocation);
    m_currentLocation = location;
    trim(m_previousLocations, m_maxPreviousLocations);
}

void LocationHistory::clearForwardLocations()
{
    m_forwardLocations.clear();
}

LocationPtr LocationHistory::goBack()
{
    if (m_previousLocations.isEmpty())
        return nullptr;
    if (m_currentLocation) {
        m_forwardLocations.append(m_currentLocation);
        trim(m_forwardLocations, m_maxForwardLocations);
    }
    m_currentLocation = m_previousLocations.takeLast();
    return m_currentLocation;
}

LocationPtr LocationHistory::goForward()
{
    if (m_forwardLocations.isEmpty())
        return nullptr;
    LocationPtr location = m_forwardLocations.takeLast();
    // If an equal place is already current, that pointer stays, so the returned entry may differ
    // from currentLocation().
    pushLocation(location);
    return location;
}

void LocationHistory::backTo(const LocationPtr& location)
{
    // Entries are compared by pointer; an equal but separate Location is ignored.
    if (!m_previousLocations.contains(location) || location == m_currentLocation)
        return;
    // With back entries P, Q, R and S current, going back to Q leaves S, R on the forward stack.
    while (canGoBack() && goBack() != location) {
    }
}

void LocationHistory::forwardTo(const LocationPtr& location)
{
    if (!m_forwardLocations.contains(location) || location == m_currentLocation)
        return;
    // Stops at the entry itself, also when pushing it left an equal place current.
    while (canGoForward() && goForward() != location) {
    }
}

} // namespace VelLox::Gui
