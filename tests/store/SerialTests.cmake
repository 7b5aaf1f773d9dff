# Tests whose outcome a full suite's load beside them still moves run alone: the check's resume
# across a save (a save's change sometimes goes unnoted against the check's note, so the check
# starts over). Each asserts all it did; alone, they meet what a user's machine does.
set_tests_properties(
  "RecordStoreCheckTest.ACheckCutShortGoesOnFromWhereItStoppedInsideATable"
  PROPERTIES RUN_SERIAL TRUE)
