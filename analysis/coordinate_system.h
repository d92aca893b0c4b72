#pragma once

// The coordinate system of the extent that Import and Add took from data,
// as far as the window needs it: what to show, and what to hand back to the
// import when two systems are compared.

#include <QString>
#include <optional>

namespace tarvik {

class Controls;

struct CoordinateSystem {
    QString name;               // "WGS 84 / UTM zone 18N"
    QString authority;          // "EPSG:32618", or empty when none is known
    QString unit;               // "metre", "degree", "US survey foot"
    double radiansPerUnit = 0;  // for an angular unit; 0 for a linear one
    QString key;                // opaque to the core: only the import compares it

    bool isAngular() const { return radiansPerUnit > 0; }
    bool operator==(const CoordinateSystem&) const = default;
};

// "WGS 84 / UTM zone 18N (EPSG:32618)", or the name alone.
QString CoordinateSystemName(const CoordinateSystem& system);

// Kept by the window from start-up, Clear All or the last Import; typed
// values never touch it.
struct ExtentCoordinateSystem {
    bool fromData = false;                   // an Import or Add gave the extent
    std::optional<CoordinateSystem> system;  // nothing when no data had one
    bool mixed = false;                      // an Add merged another system in
};

// The caption of lblCoordinateSystem without the note of Apply.
QString CoordinateSystemCaption(const ExtentCoordinateSystem& extent);

// "0.001 degree is about 111 m at the equator": an angular accuracy as a
// distance on the WGS 84 equator.
QString GroundSizeNote(double accuracy, const CoordinateSystem& system);

// Shows the kept system in lblCoordinateSystem.
void ShowCoordinateSystem(const ExtentCoordinateSystem& extent, Controls& controls);

// After an Apply that went through: the kept system and, for an angular
// unit, the accuracy's size on the ground.
void ShowAccuracyOnGround(const ExtentCoordinateSystem& extent, double accuracy,
                          Controls& controls);

// Clear All: nothing kept, nothing shown.
void ClearCoordinateSystem(ExtentCoordinateSystem& extent, Controls& controls);

}  // namespace tarvik
