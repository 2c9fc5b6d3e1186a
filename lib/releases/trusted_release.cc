/*
 * Judges a release by its check once malformed values are dropped, and builds an error that names
 * what is absent.
 */
#include "releases/trusted_release.h"

#include "base/format.h"

namespace kyp {

error digestsGiven(const release& latest, std::string_view kindDisplay) {
  const fileCheck check = latest.Check.wellFormed();
  const bool size = check.Size.has_value();
  const bool sha256 = !check.Sha256.empty();
  if (size && sha256) return {};
  // At least one is absent here, so a given size leaves sha256 as the missing one.
  const std::string_view missing = !size && !sha256 ? "size and sha256" : !size ? "size" : "sha256";
  return errorf(
      "bad releases.json: the %s dated %q (file %q) gives no %s; a signed index must give each "
      "release's size and sha256",
      kindDisplay, latest.Date, latest.File, missing);
}

}  // namespace kyp
