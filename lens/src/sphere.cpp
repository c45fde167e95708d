// The two ways to describe a sphere.
#include <utility>

#include "lens/input_limits.hpp"
#include "orbisca/absorbing.hpp"
#include "orbisca/scattering.hpp"

namespace orbisca {

sphere sphere::graded_lens(number radius, number focal, int mp, number wavelength) {
  sphere s;
  s.radius = radius;
  s.focal = focal;
  s.mp = mp;
  s.wavelength = wavelength;
  return s;
}

sphere sphere::layered(std::vector<shell> shells, number wavelength) {
  // A sphere without shells is refused here: with none, the sphere would be
  // taken for a graded lens.
  check_shell_count(shells.size());
  sphere s;
  s.shells = std::move(shells);
  s.wavelength = wavelength;
  return s;
}

absorbing_sphere absorbing_sphere::layered(std::vector<absorbing_shell> shells, number wavelength, number medium) {
  check_shell_count(shells.size());
  absorbing_sphere s;
  s.shells = std::move(shells);
  s.wavelength = wavelength;
  s.medium = medium;
  return s;
}

}  // namespace orbisca
