// Custom fields by the kinds the CONTROL record gives them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/data_dictionary.h"
#include "mailutil/custom_fields.h"
#include "mailutil/dates.h"
#include "mailutil/record_layout.h"
#include "mailutil/result_codes.h"
#include "mailutil/stream.h"
#include "mailutil/tests/mailutil_fixture.h"

namespace ql::mailutil::testing {
namespace {

// Fields 1 to 4: text, date, number, an unknown letter; the picture DD/MM/YYYY; fields 2
// and 5 required, field 32 validated.
std::vector<std::uint8_t> Control() {
  std::vector<std::uint8_t> control(kControlRecordSize, 0);
  std::memcpy(control.data() + control_offset::kDatePicture, "DD/MM/YYYY", 10);
  // The letter of field n is at offset n from kCustomTypeLetters, hence the + 1 for field 1.
  std::memcpy(control.data() + control_offset::kCustomTypeLetters + 1, "TDNX", 4);
  // Field n is bit n - 1: 0x12 has bits 1 and 4 set, which are fields 2 and 5, and 0x80000000
  // below is bit 31, field 32.
  core::PutLe32(control.data() + control_offset::kRequiredCustomMask, 0x12);
  core::PutLe32(control.data() + control_offset::kValidatedCustomMask, 0x80000000u);
  return control;
}

using CustomFields = MailutilTest;

TEST_F(CustomFields, KindsAndMasksComeFromTheControlRecord) {
  OpenDataDataset();
  const auto control = Control();
  auto log = Stream::Open("Q:\\CUSTOM.LOG", "w");
  EXPECT_EQ(GetCustomFieldType(1, control, log.get()), kCustomCode);
  EXPECT_EQ(GetCustomFieldType(2, control, log.get()), kCustomDate);
  EXPECT_EQ(GetCustomFieldType(3, control, log.get()), kCustomNumber);
  EXPECT_EQ(GetCustomFieldType(4, control, log.get()), kCustomUnknown);
  // The log is closed first so that buffered text is on disk. The exact comparison also shows that
  // the three known letters log nothing.
  log->Close();
  EXPECT_EQ(ReadFile("custom.log"), "The type of the custom field 4 (X) is not known.\r\n");
  EXPECT_TRUE(IsCustomFieldRequired(2, control));
  EXPECT_TRUE(IsCustomFieldRequired(5, control));
  EXPECT_FALSE(IsCustomFieldRequired(1, control));
  EXPECT_TRUE(IsCustomFieldValidated(32, control));
  // Fields 33 and 0 lie just outside the 32 bits of a mask and must answer false rather than wrap
  // round to another field's bit.
  EXPECT_FALSE(IsCustomFieldValidated(33, control));
  EXPECT_FALSE(IsCustomFieldRequired(0, control));
}

TEST_F(CustomFields, ValuesAreStoredAndShownByKindAndARefusedValueKeepsTheSlot) {
  OpenDataDataset();
  const auto control = Control();
  std::vector<std::uint8_t> profile(core::RecordLength(core::kProfiles), 0);
  struct Case {
    int n;
    const char* value;
    int result;
    const char* shown;
  } cases[] = {
      {1, "dept-a and more", kResultOk, "DEPT-A AND"},  // cut to 10, upper-cased
      {2, "7/3/1995", kResultOk, " 7/ 3/1995"},
      {3, "-42", kResultOk, "-42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The slot refers to bytes inside profile, so what each case stores stays in the record; the
    // date of field 2 is used again after the loop.
    const auto slot = CustomFieldSlot(profile, c.n);
    EXPECT_EQ(StoreCustomField(slot, c.n, c.value, control, nullptr), c.result);
    std::string shown;
    EXPECT_EQ(FormatCustomField(shown, c.n, slot, control, nullptr), kResultOk);
    EXPECT_EQ(shown, c.shown);
  }
  const auto dateSlot = CustomFieldSlot(profile, 2);
  // A copy is needed because dateSlot would show any change made by the refused store. 31 February
  // fails, and the slot must still hold 7 March from the loop.
  const std::vector<std::uint8_t> before(dateSlot.begin(), dateSlot.end());
  EXPECT_EQ(StoreCustomField(dateSlot, 2, "31/2/1995", control, nullptr), kResultFail);
  EXPECT_EQ(std::vector<std::uint8_t>(dateSlot.begin(), dateSlot.end()), before);
  EXPECT_EQ(core::GetLe32(dateSlot.data()), MakePackedDate(3, 7, 1995));
  // The preset text shows that a failed format empties its output instead of leaving the old value
  // there.
  std::string shown = "old";
  EXPECT_EQ(FormatCustomField(shown, 4, CustomFieldSlot(profile, 4), control, nullptr), kResultFail);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(StoreCustomField(CustomFieldSlot(profile, 4), 4, "x", control, nullptr), kResultFail);
  // A field number without a slot gives an empty one, although the masks reach up to field 32.
  EXPECT_TRUE(CustomFieldSlot(profile, 17).empty());
}

}  // namespace
}  // namespace ql::mailutil::testing
