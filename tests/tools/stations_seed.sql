-- The owner's table of every station, as it looks on a working day (scripts/screenshots --seed
-- tests/tools/stations_seed.sql /owner/stations): a place that washes every day at this hour
-- and whose last wash reached the cloud five hours ago (silent), one heard from twelve minutes
-- ago with its till closed short, and one with a long name never heard from.
INSERT OR REPLACE INTO local_settings (key, value) VALUES
  ('welcome_seen', '1'), ('mode', 'owner'), ('access_token', 'seed-token'),
  ('onboarding_complete', '1'), ('company_id', 'c1'), ('owner_name', 'Awa Mensah'),
  ('company_name_cache', 'Lavage Express'), ('selected_place_id', ''),
  ('pull_since:p1', strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-5 hours')),
  ('pull_since:p2', strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-12 minutes'));
INSERT INTO places (server_id, company_id, company_name, name, code) VALUES
  ('p1', 'c1', 'Lavage Express', 'Akwa', 'AKW-042'),
  ('p2', 'c1', 'Lavage Express', 'Deido', 'DEI-107'),
  ('p3', 'c1', 'Lavage Express',
   'Station de lavage automobile du grand carrefour de Cadjèhoun, face au marché', 'CAD-311');
INSERT INTO till_closings (place_id, client_local_id, closed_at, counted_amount, expected_amount,
  expected_washes, employee_name, employee_server_id, note, client_updated_at, server_id, sync_status)
VALUES
  (2, 'seed-closing-2', strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-1 minutes'), 4000, 0, 0,
   'Koffi', NULL, '', strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-1 minutes'), NULL, 'pending');
INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, service_price,
  amount, employee_name, employee_server_id, payment_method, performed_at, client_updated_at,
  commission_amount, amount_after_commission, extras_json, sync_status)
SELECT 1 + (value % 3 = 0), 'seed-' || value, 'LT-' || (value % 7) || ' AB', 'Berline',
  'Lavage complet', 2500, 2500, 'Koffi', 'e1', CASE WHEN value % 4 = 0 THEN 'mobile_money' ELSE 'cash' END,
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 8) || ' days', '-' || (1 + value % 2) || ' hours'),
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 8) || ' days', '-' || (1 + value % 2) || ' hours'),
  0, 2500, '[]', 'synced'
FROM json_each('[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24]');
