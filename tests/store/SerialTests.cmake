# Tests whose outcome a full suite's load beside them moves would run alone (RUN_SERIAL) here;
# none does: each waits for the events it asserts.
