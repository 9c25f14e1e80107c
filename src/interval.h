// Turning the fitted line into the bounded interval that add() hands back.
#ifndef QUILLFEN_INTERVAL_H
#define QUILLFEN_INTERVAL_H

namespace quillfen {

inline constexpr double kTargetLevel = 0.1;
inline constexpr double kNotFallingInterval = 7200.0;
inline constexpr double kMinInterval = 60.0;

// The ceiling of the band that level y falls in; NaN takes the lowest band.
double levelCeiling(double y);

// The interval from the new sample at time x to the line's crossing of the
// target level, bounded by the ceiling for y and the floor kMinInterval.
double boundedInterval(double slope, double intercept, double oldestX, double x, double y);

}  // namespace quillfen

#endif
