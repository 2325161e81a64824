# Source files compiled on their own in unity builds, by their path in the tree.
set(QIRO_UNITY_SKIP
  # glib's headers name members "signals", which Qt defines as a macro
  agent/src/auth/libsecret_credential_store.cpp
  app_module/core/storage/libsecret_secure_storage.cpp
  # the shared selector's BranchLookupItem differs from auth's: no file may
  # see both, so the selector's users stand apart from the lookup's
  app_module/features/shell/presentation/placeholder_pages.cpp
  app_module/features/venues/presentation/branch_venue_switch_selector.cpp
  # file-scope helpers and constants named like another file's of the same
  # target; renaming them (or sharing one helper) lets a file join a batch
  agent/src/commands/job_commands.cpp
  agent/src/jobs/queue_orchestrator.cpp
  app_module/core/notifications/notification_service.cpp
  app_module/core/realtime/hybrid_realtime_service.cpp
  app_module/core/realtime/realtime_coordinator.cpp
  app_module/core/sync/cloud_sync_transport.cpp
  app_module/features/catalog/presentation/catalog_import_page.cpp
  app_module/features/catalog/presentation/catalog_setup_wizard_page.cpp
  app_module/features/catalog/presentation/icon_pack_picker_sheet.cpp
  app_module/features/catalog/presentation/icon_packs_list_page.cpp
  app_module/features/catalog/presentation/icon_upload_sheet.cpp
  app_module/features/foods/presentation/dietary_tags_pages.cpp
  app_module/features/foods/presentation/food_detail_page.cpp
  app_module/features/foods/presentation/food_inventory_section.cpp
  app_module/features/foods/presentation/food_unavailability_section.cpp
  app_module/features/foods/state/food_formula.cpp
  app_module/features/orders/data/order_payload_builder.cpp
  app_module/features/orders/data/orders_analytics_models.cpp
  app_module/features/orders/presentation/order_cancel_sheet.cpp
  app_module/features/orders/presentation/order_detail_sheet.cpp
  app_module/features/orders/presentation/order_payment_actions.cpp
  app_module/features/orders/presentation/orders_list_page.cpp
  app_module/features/orders/presentation/place_order/modifier_picker_sheet.cpp
  app_module/features/printers/data/print_agent_repository.cpp
  app_module/features/printers/presentation/direct_print_config_sheet.cpp
  app_module/features/printers/presentation/pair_print_agent_sheet.cpp
  app_module/features/printers/presentation/print_agent_details_sheet.cpp
  app_module/features/printers/presentation/print_route_setup_sheet.cpp
  app_module/features/printers/presentation/print_rule_form_sheet.cpp
  app_module/features/printers/presentation/print_setup_guide_sheet.cpp
  app_module/features/venues/data/venue_appearance.cpp
  app_module/features/venues/data/venue_domain_gateway_api.cpp
  app_module/features/venues/presentation/branch_detail_page.cpp
  app_module/features/venues/presentation/branch_menu_form_page.cpp
  app_module/features/venues/presentation/branch_menu_timings_page.cpp
  app_module/features/venues/presentation/branch_menus_sheet.cpp
  app_module/features/venues/presentation/branch_overrides_page.cpp
  app_module/features/venues/presentation/branches_list_page.cpp
  app_module/features/venues/presentation/delivery_zone_sheets.cpp
  app_module/features/venues/presentation/delivery_zones_sheet.cpp
  app_module/features/venues/presentation/operating_hours_sheet.cpp
  app_module/features/venues/presentation/ordering_intake_switch.cpp
  app_module/features/venues/presentation/venue_appearance_form_view.cpp
  app_module/features/venues/presentation/venue_domain_gateway_sheet.cpp
  app_module/features/venues/presentation/venue_form_page.cpp
  app_module/shared/components/app_radio.cpp
  app_module/shared/components/app_selectable_chip.cpp
  app_module/shared/components/app_switch.cpp
  app_module/shared/components/auth_page_frame.cpp
  app_module/shared/components/branch_address_location_section.cpp
  app_module/shared/components/entity_metric_views.cpp
  app_module/shared/components/inputs/steppers/app_floating_stepper_overlay.cpp
  testkit/stand_in_cloud/food_extras_routes.cpp
  testkit/stand_in_cloud/kept_state.cpp
  app_module/features/printers/runtime/print_orchestrator.cpp
  app_module/features/printers/runtime/print_routing_engine.cpp
)
