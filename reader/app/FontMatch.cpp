/*
 * Asks fontconfig for its best match to a family name and returns the family of that match.
 */
#include "app/FontMatch.h"

#include <fontconfig/fontconfig.h>

namespace lm {

QString drawnFamily(const QString& family) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return {};
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  // Both substitutions must come before the match: they apply the configured aliases and fill in
  // unset properties.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return {};
  FcChar8* matched = nullptr;
  QString drawn;
  if (FcPatternGetString(font, FC_FAMILY, 0, &matched) == FcResultMatch && matched)
    drawn = QString::fromUtf8(reinterpret_cast<const char*>(matched));
  // The matched name points into this pattern, so it is copied before the release.
  FcPatternDestroy(font);
  return drawn;
}

}  // namespace lm
