# The label `quick` (`./run test -L quick`): the unit tests of an edit loop, seconds in all.
# They need no fax line, no peer program and no fixture of another test. The list is the one
# place that says which tests those are; trelwin_add_gtest and trelwin_quick_label give the
# label, and trelwin_check_quick_tests fails the configure step on a name that names no test.
set(TRELWIN_QUICK_TESTS
  run_usage analysis_doc_links
  utils_tests fileversion_tests utils_fault_tests
  logging_block_tests logging_composer_tests logging_writer_tests logging_trace_tests logging_dll_tests
  bulk_channel_tests bulk_tls_tests bulk_entry_tests
  device_objects_tests device_loop_tests device_port_name_tests device_telnet_tests device_sip_tests device_t38_codec_tests
  fax_t30_tests fax_modem_tests fax_ecm_tests fax_page_quality_tests fax_session_summary_tests
  fax_page_tests fax_page_checked_tests capview_page_summary_tests faxbulk_station_id_tests
  hardening_input_tests)

# The labels <test> takes: <labels>, and `quick` when the list names it (into <out_var>).
function(trelwin_quick_labels test labels out_var)
  if(test IN_LIST TRELWIN_QUICK_TESTS)
    list(APPEND labels quick)
    set_property(GLOBAL APPEND PROPERTY TRELWIN_QUICK_TESTS_LABELLED ${test})
  endif()
  set(${out_var} "${labels}" PARENT_SCOPE)
endfunction()

# A test added by add_test in the current folder joins `quick` when the list names it.
function(trelwin_quick_label test)
  get_test_property(${test} LABELS labels)
  if(NOT labels)
    set(labels "")
  endif()
  trelwin_quick_labels(${test} "${labels}" labels)
  if(labels)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

function(trelwin_check_quick_tests)
  get_property(labelled GLOBAL PROPERTY TRELWIN_QUICK_TESTS_LABELLED)
  set(missing ${TRELWIN_QUICK_TESTS})
  if(labelled)
    list(REMOVE_ITEM missing ${labelled})
  endif()
  if(missing)
    message(FATAL_ERROR "quick label: no such test: ${missing} (cmake/QuickTests.cmake)")
  endif()
endfunction()
