-- Three places of one company (a long company name, long place names), a catalogue with
-- three vehicle types, extras, employees and a few days of washes; linked as an employee
-- device to the first place. Each kind of text a user types has one long entry, with a word
-- wider than a narrow column, so that the check sees how long texts are laid out.
INSERT OR REPLACE INTO local_settings (key, value) VALUES
  ('welcome_seen', '1'), ('company_id', 'c1'), ('owner_name', 'Awa Mensah'),
  ('company_name_cache', 'Lavage Express Akwa et Environs, société de nettoyage automobile du Littoral'), ('employee_place_server_id', 'p1'),
  ('employee_self_name', ''), ('employee_server_id', ''), ('selected_place_id', '1');
INSERT INTO places (server_id, company_id, company_name, name, code) VALUES
  ('p1', 'c1', 'Lavage Express Akwa et Environs, société de nettoyage automobile du Littoral', 'Station Akpakpa Centre-Ville', 'AKP-042'),
  ('p2', 'c1', 'Lavage Express Akwa et Environs, société de nettoyage automobile du Littoral', 'Deido', 'DEI-107'),
  ('p3', 'c1', 'Lavage Express Akwa et Environs, société de nettoyage automobile du Littoral',
   'Station de lavage automobile du grand carrefour de Cadjèhoun, à côté de la pharmacie, face au marché, à Cotonou-ville', 'CAD-311');
INSERT INTO services (server_id, place_id, name, price) VALUES
  ('s1', 1, 'Lavage complet intérieur et extérieur', 2500), ('s2', 1, 'Lavage extérieur', 1500),
  ('s3', 2, 'Lavage Deido', 9000),
  ('s4', 1, 'Lavage intégral Supercalifragilistiquementlongue intérieur, extérieur, moteur et jantes', 12000);
INSERT INTO extras (server_id, place_id, name, price) VALUES
  ('x1', 1, 'Cire', 500), ('x2', 1, 'Aspirateur', 1000),
  ('x3', 1, 'Traitement céramique Supercalifragilistiquementlongue des vitres et rétroviseurs', 7500);
INSERT INTO employees (server_id, place_id, name) VALUES
  ('e1', 1, 'Koffi'), ('e2', 1, 'Awa'), ('e3', 2, 'Mensah'),
  ('e4', 1, 'Jean-Baptiste Supercalifragilistiquementlongue Dossou-Akpovi de Souza');
INSERT INTO vehicle_types (server_id, place_id, name) VALUES
  ('v1', 1, 'Berline'), ('v2', 1, '4x4'), ('v3', 1, 'Utilitaire'),
  ('v4', 1, 'Camionnette Supercalifragilistiquementlongue à plateau et double cabine');
UPDATE services SET vehicle_prices_json = '[{"vehicleTypeId":"v2","price":3500}]',
  commission_options_json = '[{"percent":10},{"percent":15,"vehicleTypeId":"v2"}]' WHERE server_id = 's1';
-- Two evenings' till closings of the first place and one of the third, written before the washes so that the
-- store's triggers give each the cash of its period as the journal knows it; the older one
-- was counted by the longest name, with a long note, and saw less than the journal now holds.
INSERT INTO till_closings (place_id, client_local_id, closed_at, counted_amount, expected_amount,
  expected_washes, employee_name, employee_server_id, note, client_updated_at, server_id, sync_status)
VALUES
  (1, 'layout-closing-1', date('now', '-2 days') || 'T21:00:00.000Z', 5000, 4000, 2,
   'Jean-Baptiste Supercalifragilistiquementlongue Dossou-Akpovi de Souza', 'e4',
   'Billets de 10 000 rangés à part, pièce de Supercalifragilistiquementlongue monnaie manquante selon le caissier',
   date('now', '-2 days') || 'T21:00:00.000Z', 'srv-closing-1', 'synced'),
  (1, 'layout-closing-2', date('now', '-1 days') || 'T21:00:00.000Z', 9000, 9000, 3, 'Koffi', 'e1', '',
   date('now', '-1 days') || 'T21:00:00.000Z', NULL, 'pending'),
  (3, 'layout-closing-3', date('now', '-1 days') || 'T20:00:00.000Z', 0, 0, 0, 'Awa', NULL, '',
   date('now', '-1 days') || 'T20:00:00.000Z', NULL, 'error');
INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, service_price,
  amount, employee_name, employee_server_id, payment_method, performed_at, client_updated_at,
  commission_amount, amount_after_commission, extras_json, sync_status)
SELECT 1 + (value % 5 = 0), 'layout-' || value, 'LT-' || (value % 7) || ' AB',
  CASE WHEN value % 3 = 0 THEN 'Utilitaire' ELSE 'Berline' END,
  CASE WHEN value % 3 = 0 THEN 'Lavage extérieur' ELSE 'Lavage complet intérieur et extérieur' END,
  2500, 2500 + (value % 2) * 500, CASE WHEN value % 2 = 0 THEN 'Koffi' ELSE 'Awa' END,
  CASE WHEN value % 2 = 0 THEN 'e1' ELSE 'e2' END,
  CASE WHEN value % 4 = 0 THEN 'mobile_money' ELSE 'cash' END,
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 4) || ' days', '-' || (value % 3) || ' hours'),
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now', '-' || (value % 4) || ' days', '-' || (value % 3) || ' hours'),
  250, 2250 + (value % 2) * 500, CASE WHEN value % 4 = 0 THEN '[{"name":"Cire","price":500}]' ELSE '[]' END,
  CASE WHEN value % 3 = 0 THEN 'pending' ELSE 'synced' END
FROM json_each('[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]');
-- One wash with every text long, the newest of the log.
INSERT INTO activities (place_id, client_local_id, plate, vehicle_type, service_name, service_price,
  amount, employee_name, employee_server_id, payment_method, performed_at, client_updated_at,
  commission_amount, amount_after_commission, extras_json, sync_status)
VALUES (1, 'layout-long', 'AB-1234-CD-5678-EF-9012-GH-3456-IJ',
  'Camionnette Supercalifragilistiquementlongue à plateau et double cabine',
  'Lavage intégral Supercalifragilistiquementlongue intérieur, extérieur, moteur et jantes', 12000, 19500,
  'Jean-Baptiste Supercalifragilistiquementlongue Dossou-Akpovi de Souza', 'e4', 'cash',
  strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now'), strftime('%Y-%m-%dT%H:%M:%S.000Z', 'now'), 1950, 17550,
  '[{"name":"Traitement céramique Supercalifragilistiquementlongue des vitres et rétroviseurs","price":7500}]',
  'pending');
