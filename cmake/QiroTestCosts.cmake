# Seconds the slow tests take in a whole run on a many-core machine. CTest
# starts the costliest tests first when it has no timings of its own yet (a
# fresh clone, a CI machine): otherwise the longest one may start last and
# hold the suite's end alone. Stale figures only change the order.
set(QIRO_TEST_COSTS
  app_orders_pages_test=98
  app_catalog_pages_test=70
  app_foods_flow_test=60
  app_modifiers_flow_test=59
  app_displays_pages_test=48
  app_assistant_pages_test=43
  agent_jobs_queue_tests=43
  app_shell_flow_test=42
  app_staff_pages_test=40
  app_bundles_flow_test=39
  app_printers_pages_test=38
  app_tables_pages_test=37
  app_food_sections_test=35
  app_waiter_test=34
  app_route_table_test=34
  app_venues_flow_test=33
  app_inventory_pages_test=33
  house_style=30
  app_venue_branch_screens_test=30
  tst_component_screenshots=28
  app_catalog_forms_test=27
  app_settings_pages_test=26
  app_promotions_pages_test=25
  app_food_form_screens_test=25
  app_branch_pages_test=25
  app_venue_sheets_test=22
  app_delivery_pages_test=21
)
