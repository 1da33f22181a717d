// What the model holds, by its own count: a paragraph costs its record and
// its text, and a book that would hold more than the limit is cut there.
#include <gtest/gtest.h>

#include "core/base/LmLog.h"
#include "model_fixture.h"
#include "support/recording_host.h"

namespace {

using lm::LmOneParagraph;
using lmtest::TestFormat;

TEST(ModelMemory, AParagraphCostsItsRecordAndItsText) {
  EXPECT_LE(sizeof(LmOneParagraph), 96u);
  TestFormat m;
  constexpr int kCount = 10000;
  for (int i = 0; i < kCount; ++i) m.paragraph(u"short");  // kept inside the string
  EXPECT_EQ(m.modelBytes, kCount * int64_t{sizeof(LmOneParagraph)});

  TestFormat longer;
  const std::u16string text(100, u'a');
  for (int i = 0; i < kCount; ++i) longer.paragraph(text);
  const int64_t perParagraph = longer.modelBytes / kCount;
  EXPECT_GE(perParagraph, int64_t{sizeof(LmOneParagraph)} + 200);
  EXPECT_LE(perParagraph, int64_t{sizeof(LmOneParagraph)} + 202 + lm::LmFormat::kAllocationBytes);
  EXPECT_FALSE(longer.modelCut);
}

TEST(ModelMemory, ABookIsCutAtTheLimitWithALogLine) {
  lmtest::resetRecording();
  lm::setLogCallback(lmtest::recordLog);
  TestFormat m;
  m.maxModelBytes = 1 << 20;
  int added = 0;
  for (; added < 100000 && !m.modelCut; ++added) {
    m.text(u"a paragraph of a book too large for its limit");
    m.addLink(u"#a");
    m.newParagraph();
  }
  lm::setLogCallback(nullptr);
  EXPECT_TRUE(m.modelCut);
  EXPECT_LT(added, 100000);
  EXPECT_LE(m.modelBytes, m.maxModelBytes);
  EXPECT_GT(m.getParagraphCount(), 1000);
  EXPECT_TRUE(lmtest::hasLogLine(u"book cut: its model would take more bytes than 1048576", 2));
  // Nothing more is added once cut.
  const int32_t paragraphs = m.getParagraphCount();
  const size_t links = m.links.size();
  m.paragraph(u"more text");
  m.addLink(u"#b");
  m.newParagraph();
  EXPECT_EQ(m.getParagraphCount(), paragraphs);
  EXPECT_EQ(m.links.size(), links);
  EXPECT_FALSE(m.addTable(lm::LmOneTable{}));
}

}  // namespace
