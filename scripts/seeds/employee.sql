-- An employee device linked to the place Akwa (an owner's place Deido is also stored and
-- selected in the owner frame), with a day of washes, for scripts/screenshots.
INSERT OR REPLACE INTO local_settings (key, value) VALUES
  ('welcome_seen', '1'), ('mode', 'employee'), ('place_token', 'seed-place-token'),
  ('company_name_cache', 'Lavage Express'), ('employee_place_server_id', 'p1'),
  ('selected_place_id', '2'), ('employee_self_name', ''), ('employee_server_id', '');
INSERT INTO places (server_id, company_id, company_name, name, code) VALUES
  ('p1', 'c1', 'Lavage Express Akwa', 'Akwa', 'AKW-042'),
  ('p2', 'c1', 'Lavage Express Akwa', 'Deido', 'DEI-107');
INSERT INTO services (server_id, place_id, name, price) VALUES
  ('s1', 1, 'Lavage complet', 15000), ('s2', 1, 'Lavage extérieur', 1500),
  ('s3', 2, 'Lavage Deido', 9000);
INSERT INTO employees (server_id, place_id, name) VALUES
  ('e1', 1, 'Koffi'), ('e2', 1, 'Awa'), ('e3', 2, 'Mensah');
INSERT INTO extras (server_id, place_id, name, price) VALUES ('x1', 1, 'Cire', 500), ('x2', 1, 'Aspirateur', 1000);
INSERT INTO vehicle_types (server_id, place_id, name) VALUES ('v1', 1, 'Berline'), ('v2', 1, '4x4');
UPDATE services SET vehicle_prices_json = '[{"vehicleTypeId":"v2","price":17500}]',
  commission_options_json = '[{"percent":10},{"percent":15,"vehicleTypeId":"v2"}]' WHERE server_id = 's1';
INSERT INTO activities (place_id, client_local_id, plate, service_name, service_price, amount,
  employee_name, performed_at, client_updated_at, commission_amount, amount_after_commission,
  extras_json, sync_status)
SELECT 1, 'seed-' || value, 'LT-' || (value % 5), 'Lavage complet',
  15000, 15000 + (value % 2) * 500, CASE WHEN value % 2 = 0 THEN 'Koffi' ELSE 'Awa' END,
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 3) || ' hours'),
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 3) || ' hours'),
  1500, 13500 + (value % 2) * 500, CASE WHEN value % 4 = 0 THEN '[{"name":"Cire","price":500}]' ELSE '[]' END,
  CASE WHEN value % 3 = 0 THEN 'pending' ELSE 'synced' END
FROM json_each('[1,2,3,4,5,6,7,8,9]');
