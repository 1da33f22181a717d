// The container layer of Word binary documents ("doc"): Write (and Word
// for DOS) files, Word for Windows 1 and 2 files and Word 6 to Word 2003
// documents. Its decoded stream is the document's character positions in
// order: main text, footnotes, headers, macros, annotations, endnotes and
// text boxes, UTF-16LE when the document may hold extended characters (8-bit pieces
// widened through Windows-1252), else one byte per character. Beside the
// text it answers the run, paragraph and section properties of a position,
// the notes, the bookmarks and the pictures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/LmFilesMSCFB.h"
#include "model/LmModelRecords.h"

namespace lm {

// 2 when the layer may be a Word binary document, else 0.
int32_t isWordDocument(const std::u16string& name, LmFiles* layer,
                       const std::vector<LmFileZipEntry>* members, const std::u16string& extension);
bool isCompoundFile(LmFiles* layer);

class LmFilesDOC : public LmFilesMSCFB {
 public:
  // Run properties (see propertiesAt).
  struct Props {
    int32_t start = 0;
    int32_t end = 0;
    int32_t noteIndex = 0x7FFFFFFF;
    int32_t pictureLocation = 0x7FFFFFFF;
    uint64_t bits = 0;
    uint64_t colours = 0;
    uint64_t spacing = 0;
    uint64_t listBits = 0;
  };
  struct SectionProps {
    int32_t start = 0;
    int32_t end = 0;
    int32_t kind = -1;  // 0 main text, 3 footnotes, 5 endnotes, -1 other
    int32_t pageWidth = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t gutter = 0;
  };

  // Bits of Props::bits.
  static constexpr uint64_t kBold = 1ull << 0;
  static constexpr uint64_t kItalic = 1ull << 1;
  static constexpr uint64_t kSuperscript = 1ull << 3;
  static constexpr uint64_t kSubscript = 1ull << 4;
  static constexpr uint64_t kUnderline = 1ull << 5;
  static constexpr uint64_t kStrike = 1ull << 6;
  static constexpr uint64_t kHidden = 1ull << 9;
  static constexpr uint64_t kCaps = 1ull << 11;
  static constexpr uint64_t kParagraphStart = 1ull << 13;
  static constexpr uint64_t kObject = 1ull << 14;
  static constexpr uint64_t kOle2 = 1ull << 15;
  static constexpr int kHeadingShift = 16;
  static constexpr int kAlignShift = 20;
  static constexpr int kSpecialShift = 23;
  static constexpr uint64_t kNoHyphenation = 1ull << 28;
  static constexpr uint64_t kKeepTogether = 1ull << 29;
  static constexpr uint64_t kKeepWithNext = 1ull << 30;
  static constexpr uint64_t kPageBreakBefore = 1ull << 31;
  static constexpr int kFontSizeShift = 32;

  static int32_t listOverrideIndex(const Props& p) { return int32_t((p.listBits >> 20) & 0xFFF); }
  static int32_t listLevel(const Props& p) { return int32_t((p.listBits >> 16) & 0xF); }
  static int32_t charBits23to25(const Props& p) { return int32_t((p.bits >> kSpecialShift) & 7); }

  LmFilesDOC();
  ~LmFilesDOC() override;

  int32_t open(const std::u16string& name, LmFiles* parent,
               const std::vector<LmFileZipEntry>* members) override;
  bool readMember(int32_t index, int32_t position, uint8_t* destination, int32_t offset,
                  int32_t count) override;
  int32_t codePage() override;
  int32_t readRaw(int32_t position, uint8_t* destination, int32_t count) override;

  bool hasExtChars() const { return (flags_ & 0x1000) != 0; }
  int32_t version() const { return version_; }
  // The code page of the 8-bit text: for Write the one its pieces are marked
  // with (codePage answers -1 there), otherwise codePage.
  int32_t textCodePage();

  // Fills props for the run holding the stream position; always 0.
  int32_t propertiesAt(int32_t position);
  // Fills section for the position; -1 when its property block cannot be read.
  int32_t sectionAt(int32_t position);
  // Locates the picture an image record names ("kind_start_location_bits");
  // on success the record points at a new member of this layer.
  bool findPicture(LmOneImage& image);

  Props props;
  SectionProps section;
  std::u16string numberText;
  std::map<std::u16string, int32_t> bookmarks;

 private:
  // The tests reach the modifier interpreter through it.
  friend struct LmFilesDOCTesting;

  struct Piece {
    int32_t endCp;
    int32_t fc;
    int32_t encoding;
    uint16_t prm;
  };
  struct FkPage {
    int32_t number = 0;
    std::vector<uint8_t> bytes;  // empty until first use
  };
  struct Style {
    uint64_t mask[4] = {~0ull, ~0ull, ~0ull, ~0ull};
    uint64_t value[4] = {0, 0, 0, 0};
  };
  struct Sed {
    int32_t cp;
    int32_t fcSepx;
    int32_t fn;
  };
  struct Note {
    int32_t index;
    int32_t kind;
  };
  struct FloatingImage {
    int32_t foDelay;
    int32_t size;
  };
  struct Run {
    int32_t start = 0;
    int32_t end = 0x7FFFFFFF;
    const uint8_t* block = nullptr;  // inside a cached page
    int32_t room = 0;                // bytes of the page from the block on
  };
  // A table of the FIB: where it lies in the table stream and how long it is.
  struct Table {
    int32_t fc = 0;
    int32_t lcb = 0;
  };
  enum TableId {
    kStshf, kPlcffndRef, kPlcffndTxt, kPlcfandRef, kPlcfandTxt, kPlcfSed, kPlcfBteChpx,
    kPlcfBtePapx, kSttbfBkmk, kPlcfBkf, kClx, kPlcSpaMom, kPlcfendRef, kPlcfendTxt, kDggInfo,
    kPlfLst, kPlfLfo, kTableCount
  };

  // Opening (LmFilesDOCText.cpp; Write in LmFilesDOCWrite.cpp).
  bool openCompoundDocument();
  bool readFib();
  bool readWriteHeader();
  bool queueTables();
  void queueTable(TableId id, std::vector<uint8_t>& buffer, size_t at);
  bool buildPieces();
  int32_t findPiece(int32_t cp) const;

  // Properties (LmFilesDOCProps.cpp, LmFilesDOCSprm.cpp, LmFilesDOCStyles.cpp).
  bool buildPageMaps();
  bool word2BinTablesIncomplete();
  void queuePageStarts();
  void buildPageStartMaps();
  FkPage* lookupPage(std::map<int32_t, FkPage>& map, int32_t fc);
  Run characterRun(int32_t fc);
  Run paragraphRun(int32_t fc);
  Run pageRun(std::map<int32_t, FkPage>& map, int32_t fc, int32_t bxSize);
  Run writePageRun(FkPage& page, int32_t fc) const;
  void runInCps(const Run& run, int32_t fc, int32_t cp, bool wide, int32_t& start, int32_t& end);
  void applyParagraphBlock(const Run& run);
  void applyCharacterBlock(const Run& run);
  void applyWriteParagraph(const Run& run);
  void applyWriteCharacter(const Run& run);
  void applyWord2Paragraph(const Run& run);
  void applyWord2Character(const Run& run);
  void applyWord2Chp(const uint8_t* data, int32_t room);
  void applyPieceModifier(uint16_t prm);
  void applyGrpprl(const uint8_t* data, int32_t length);
  void applySprm(uint32_t code, const uint8_t* operand, int32_t room);
  int32_t operandSize(uint32_t code, const uint8_t* operand, int32_t room) const;
  uint32_t convertSprm(uint32_t number) const;
  void applyStyle(int32_t number);
  void computeStyle(int32_t number, int32_t depth);
  void computeWord2Style(int32_t number, int32_t depth);
  size_t word2StyleEntry(int table, int32_t k) const;
  void buildStyles();
  void buildLists();
  void applyList();
  int32_t lvlSize(size_t at) const;

  // Sections, notes, bookmarks and pictures (LmFilesDOCSections.cpp,
  // LmFilesDOCPictures.cpp).
  void buildNotesAndBookmarks();
  void buildSections();
  void buildFloatingPictures();
  bool inlinePicture(int32_t location, int32_t& position, int32_t& count);
  bool metafileBitmap(int32_t start, int32_t end, int32_t& position, int32_t& count);
  bool blipPicture(int32_t start, int32_t end, int32_t& position, int32_t& count);
  bool readStream(int32_t position, void* destination, int32_t length);
  int32_t subdocumentStart(int index) const;

  int32_t version_ = 3;
  int32_t pageSize_ = 512;  // of the formatted disk pages; 128 for Write
  int32_t wordDocument_ = 0;
  int32_t wordDocumentLength_ = 0;
  int32_t tableStream_ = 0;
  int32_t tableStreamLength_ = 0;
  int32_t dataStream_ = kNoPosition;

  std::vector<uint8_t> fib_;
  int32_t lid_ = 0;
  int32_t flags_ = 0;
  int32_t fcMin_ = 0;
  int32_t fcMac_ = 0;
  int32_t ccp_[8] = {};  // text, footnotes, headers, macros, annotations, endnotes, text boxes, header text boxes
  Table tables_[kTableCount];
  int32_t cbMac_ = 0;  // Word 2: the end of the file's used bytes
  // Property pages kept one after another (Write, some Word 2 files): the
  // first page of each kind, the page after the last paragraph page, and
  // the first fc of every later page, read at open.
  int32_t pnChar_ = 0;
  int32_t pnPara_ = 0;
  int32_t pnEnd_ = 0;
  std::vector<uint8_t> pageStarts_;

  std::vector<uint8_t> clx_;
  std::vector<uint8_t> binChpx_;
  std::vector<uint8_t> binPapx_;
  std::vector<uint8_t> noteRefs_;
  std::vector<uint8_t> noteTexts_;
  std::vector<uint8_t> bookmarkBuffer_;
  std::vector<uint8_t> stylesheet_;
  std::vector<uint8_t> listBuffer_;
  std::vector<uint8_t> sectionBuffer_;
  std::vector<uint8_t> drawingBuffer_;

  std::vector<Piece> pieces_;  // entry 0, the pieces, the end mark
  int32_t pieceCount_ = 0;
  bool clxKept_ = false;
  std::vector<size_t> modifierOffsets_;  // of each property modifier in the CLX

  std::map<int32_t, FkPage> paragraphPages_;
  std::map<int32_t, FkPage> characterPages_;
  std::vector<Style> styles_;
  int32_t cbStdBase_ = 0;
  std::vector<size_t> stdOffsets_;  // of each STD in the stylesheet, while styles are built
  // Word 2 stylesheet: the standard style count and where its name,
  // character, paragraph and base-style tables start and end.
  int32_t cstcStd_ = 0;
  size_t word2Tables_[5] = {};
  Props styleBase_;
  bool listsLoaded_ = false;
  std::map<int32_t, int32_t> listIds_;       // lsid to list number + 1
  std::map<int32_t, size_t> listLevels_;     // list number to its first LVL
  std::map<int32_t, size_t> overrideLevels_; // override * 16 + level to its LFOLVL
  size_t lfoSize_ = 0;                       // bytes of the PlfLfo in the list buffer

  std::vector<Sed> sections_;
  // For each section after the first, the largest start up to it: a
  // section is found by a binary search even where the starts go back.
  std::vector<int32_t> sectionReach_;
  std::map<int32_t, Note> notes_;
  std::map<int32_t, FloatingImage> floatingImages_;
};

}  // namespace lm
