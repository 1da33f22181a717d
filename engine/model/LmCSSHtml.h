// The style-sheet set every markup parser owns: the sheet reader and the
// default sheets over the rule store and cascade of LmCSSStyles.
#pragma once

#include "model/LmCSSStyles.h"

namespace lm {

class LmCSSHtml : public LmCSSStyles {
 public:
  ~LmCSSHtml() override;

  void initCSS(LmFormat* owner, int32_t codePage, int32_t formatType,
               uint32_t acceptFlags) override;
  const LmCSSResult* parseCSS(int32_t sheet, const uint8_t* text, int32_t length,
                              int32_t initialState, int32_t codePage,
                              const std::u16string* baseName, int32_t importer) override;

  // One declaration to rule words, under the object's acceptFlags. The
  // result stays valid until the next call.
  const LmCSSResult* parseProperty(uint32_t nameHash, std::u16string_view value);

 protected:
  // Reads the base and default texts into `sheet`: the base first when the
  // reader's default differs from it, so the reader's rules win.
  void readDefaultTexts(int32_t sheet);
  void readText(int32_t sheet, const std::string& text);

 private:
  friend class LmCSSSheetReader;

  LmCSSResult propertyResult_;
  LmCSSResult blockResult_;
  // The default texts count a vertical percentage as em.
  bool readingDefaults_ = false;
};

}  // namespace lm
