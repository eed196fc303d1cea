#pragma once

#include "guilib/history/Location.h"

#include <QList>

namespace VelLox::Gui {

// One tab's Back and Forward: the location shown now and two bounded stacks, each with its newest entry
// last. Main thread only.
class LocationHistory
{
public:
    static constexpr qint64 DefaultMaxLocations = 20;

    // Makes `location` current unless it is the same place; the current one goes onto the back stack,
    // whose oldest entries are dropped beyond its limit. The forward stack stays.
    void pushLocation(const LocationPtr& location);
    void clearForwardLocations();
    // The new current location, or null when there is nowhere to go.
    LocationPtr goBack();
    LocationPtr goForward();
    bool canGoBack() const { return !m_previousLocations.isEmpty(); }
    bool canGoForward() const { return !m_forwardLocations.isEmpty(); }
    // Steps back (forward) until `location`, an entry of that stack, is current; anything else is ignored.
    void backTo(const LocationPtr& location);
    void forwardTo(const LocationPtr& location);

    const LocationPtr& currentLocation() const { return m_currentLocation; }
    void setCurrentLocation(const LocationPtr& location) { m_currentLocation = location; }
    const QList<LocationPtr>& previousLocations() const { return m_previousLocations; }
    void setPreviousLocations(const QList<LocationPtr>& locations) { m_previousLocations = locations; }
    const QList<LocationPtr>& forwardLocations() const { return m_forwardLocations; }
    void setForwardLocations(const QList<LocationPtr>& locations) { m_forwardLocations = locations; }
    qint64 maxPreviousLocations() const { return m_maxPreviousLocations; }
    void setMaxPreviousLocations(qint64 limit) { m_maxPreviousLocations = limit; }
    qint64 maxForwardLocations() const { return m_maxForwardLocations; }
    void setMaxForwardLocations(qint64 limit) { m_maxForwardLocations = limit; }

private:
    QList<LocationPtr> m_previousLocations;
    QList<LocationPtr> m_forwardLocations;
    LocationPtr m_currentLocation;
    qint64 m_maxPreviousLocations = DefaultMaxLocations;
    qint64 m_maxForwardLocations = DefaultMaxLocations;
};

} // namespace VelLox::Gui
