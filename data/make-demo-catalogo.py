#!/usr/bin/env python3
"""Writes demo-catalogo.csv: the demo chart of accounts of a small Mexican trading company.

The opening balances (INIENE) form a balanced balance sheet; January to March carry the
quarter's journal entries (every entry debits as much as it credits); later periods carry
the balance forward. Leaf accounts get the movements, every upper level is the sum of its
children, and each balance follows its account's nature: the next period's start is start
+ debits - credits for a "Deudora" account and start + credits - debits for an "Acreedora"
one. Run it again after changing the chart: python3 data/make-demo-catalogo.py
"""

import csv
import random
from decimal import Decimal
from pathlib import Path

PERIODS = ["ENE", "FEB", "MAR", "ABR", "MAY", "JUN", "JUL", "AGO", "SEP", "OCT", "NOV", "DIC", "AJU"]
MOVING = 3  # January to March carry movements
BALANCES = [f"{kind}{p}" for p in PERIODS for kind in ("INI", "CAR", "ABO")] + ["FINAJU"]
COLUMNS = ["CUENTA", "SUBCUENTA", "SSUBCUENTA", "AUXILIAR", "DESCRIPCIO", "TIPO", "SUBTIPO", "NATURALEZA", "CODAGRUP"]
COLUMNS += BALANCES + ["DELETED"]
SAT_CODES = Path(__file__).with_name("sat") / "codigo-agrupador.txt"

# Major accounts: number, description, type, subtype, nature, and their lower levels as
# nested lists of (segment, description, children). A leaf named with a leading "-" carries
# the deletion mark (and no balances).
CHART = [
    ("1101", "Caja", "Activo", "Circulante", "Deudora", [
        ("0001", "Caja general", []),
        ("0002", "Fondo fijo de caja chica", [
            ("0001", "Caja chica oficinas", []),
            ("0002", "Caja chica almacén", []),
        ]),
    ]),
    ("1102", "Bancos", "Activo", "Circulante", "Deudora", [
        ("0001", "Bancos nacionales", [
            ("0001", "BBVA México", [
                ("0001", "Cuenta de cheques 0147852", []),
                ("0002", "Cuenta de nómina 0147869", []),
            ]),
            ("0002", "Banamex", [
                ("0001", "Cuenta de cheques 7002541", []),
                ("0002", "-Cuenta de cheques 7001198", []),
            ]),
            ("0003", "Santander", [
                ("0001", "Cuenta de cheques 6550123", []),
            ]),
            ("0004", "Banorte", [
                ("0001", "Inversión a la vista 0933", []),
            ]),
        ]),
        ("0002", "Bancos extranjeros", [
            ("0001", "Bank of America dólares", [
                ("0001", "Cuenta en dólares 4471", []),
            ]),
        ]),
    ]),
    ("1103", "Inversiones temporales", "Activo", "Circulante", "Deudora", [
        ("0001", "Certificados de la Tesorería", []),
        ("0002", "Pagarés bancarios", []),
    ]),
    ("1105", "Clientes", "Activo", "Circulante", "Deudora", [
        ("0001", "Clientes nacionales", [
            ("0001", "Zona norte", [
                ("0001", "Abarrotes La Norteña, S.A.", []),
                ("0002", "Distribuidora Monterrey Nuevo", []),
                ("0003", "Comercial Peñoles del Norte", []),
                ("0004", "Ferretería Muñoz Hermanos", []),
            ]),
            ("0002", "Zona centro", [
                ("0001", "Comercializadora del Bajío", []),
                ("0002", "Papelería y Regalos Ibáñez", []),
                ("0003", "Tiendas Güemes, S.A. de C.V.", []),
                ("0004", "Grupo Comercial Peña Azul", []),
                ("0005", "-Mueblería La Guadalupana", []),
            ]),
            ("0003", "Zona sur", [
                ("0001", "Materiales Yucatecos, S.A.", []),
                ("0002", "Abastecedora de Oaxaca", []),
                ("0003", "Distribuidora Peninsular", []),
                ("0004", "Súper Cañaveral, S.A. de C.V.", []),
            ]),
        ]),
        ("0002", "Clientes extranjeros", [
            ("0001", "Estados Unidos", [
                ("0001", "Southwest Supply Co.", []),
                ("0002", "Rio Grande Traders, Inc.", []),
            ]),
        ]),
    ]),
    ("1106", "Documentos por cobrar", "Activo", "Circulante", "Deudora", [
        ("0001", "Pagarés de clientes", []),
    ]),
    ("1107", "Deudores diversos", "Activo", "Circulante", "Deudora", [
        ("0001", "Funcionarios y empleados", [
            ("0001", "Préstamos al personal", [
                ("0001", "Martínez López José Luis", []),
                ("0002", "Hernández Ruiz María Elena", []),
                ("0003", "Núñez Castañeda Raúl", []),
                ("0004", "-Ortiz Peña Sofía", []),
            ]),
            ("0002", "Gastos por comprobar", []),
        ]),
        ("0002", "Otros deudores", []),
    ]),
    ("1108", "Estimación para incobrables", "Activo", "Circulante", "Acreedora", []),
    ("1115", "Inventarios", "Activo", "Circulante", "Deudora", [
        ("0001", "Almacén de mercancías", [
            ("0001", "Línea ferretería", []),
            ("0002", "Línea papelería", []),
            ("0003", "Línea limpieza", []),
        ]),
        ("0002", "Mercancías en tránsito", []),
        ("0003", "Anticipos a proveedores", []),
    ]),
    ("1118", "IVA acreditable", "Activo", "Circulante", "Deudora", [
        ("0001", "IVA acreditable pagado 16%", []),
        ("0002", "IVA acreditable de importación", []),
    ]),
    ("1119", "IVA pendiente de acreditar", "Activo", "Circulante", "Deudora", []),
    ("1120", "Pagos provisionales de ISR", "Activo", "Circulante", "Deudora", []),
    ("1151", "Terrenos", "Activo", "Fijo", "Deudora", [
        ("0001", "Terreno bodega Querétaro", []),
    ]),
    ("1152", "Edificios", "Activo", "Fijo", "Deudora", [
        ("0001", "Bodega y oficinas Querétaro", []),
    ]),
    ("1153", "Maquinaria y equipo", "Activo", "Fijo", "Deudora", [
        ("0001", "Montacargas", []),
        ("0002", "Equipo de almacén", []),
    ]),
    ("1154", "Equipo de transporte", "Activo", "Fijo", "Deudora", [
        ("0001", "Camiones de reparto", [
            ("0001", "Camión de 3.5 toneladas", []),
            ("0002", "Camioneta de reparto", []),
        ]),
        ("0002", "Automóviles", []),
    ]),
    ("1155", "Mobiliario y equipo", "Activo", "Fijo", "Deudora", [
        ("0001", "Mobiliario de oficina", []),
        ("0002", "Equipo de oficina", []),
    ]),
    ("1156", "Equipo de cómputo", "Activo", "Fijo", "Deudora", [
        ("0001", "Computadoras y periféricos", []),
        ("0002", "Servidores y equipo de red", []),
    ]),
    ("1171", "Depreciación acumulada", "Activo", "Fijo", "Acreedora", [
        ("0001", "Depreciación de edificios", []),
        ("0002", "Depreciación de maquinaria", []),
        ("0003", "Depreciación de transporte", []),
        ("0004", "Depreciación de mobiliario", []),
        ("0005", "Depreciación de cómputo", []),
    ]),
    ("1181", "Gastos de instalación", "Activo", "Diferido", "Deudora", []),
    ("1182", "Pagos anticipados", "Activo", "Diferido", "Deudora", [
        ("0001", "Seguros pagados por anticipado", []),
        ("0002", "Rentas pagadas por anticipado", []),
    ]),
    ("1184", "Depósitos en garantía", "Activo", "Diferido", "Deudora", [
        ("0001", "Depósito arrendamiento local", []),
        ("0002", "Depósito energía eléctrica", []),
    ]),
    ("2101", "Proveedores", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "Proveedores nacionales", [
            ("0001", "Herramientas Truper, S.A.", []),
            ("0002", "Papelera del Centro, S.A.", []),
            ("0003", "Químicos y Limpieza Peñaloza", []),
            ("0004", "Distribuidora Industrial Sáenz", []),
            ("0005", "Empaques y Cartón de México", []),
        ]),
        ("0002", "Proveedores del extranjero", [
            ("0001", "Global Tools Ltd.", []),
        ]),
    ]),
    ("2102", "Documentos por pagar", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "Pagarés a proveedores", []),
    ]),
    ("2105", "Acreedores diversos", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "Arrendadora Querétaro, S.A.", []),
        ("0002", "Honorarios por pagar", []),
        ("0003", "Otros acreedores", []),
    ]),
    ("2106", "Anticipos de clientes", "Pasivo", "Circulante", "Acreedora", []),
    ("2108", "IVA trasladado", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "IVA trasladado cobrado 16%", []),
        ("0002", "IVA trasladado no cobrado", []),
    ]),
    ("2110", "Sueldos y salarios por pagar", "Pasivo", "Circulante", "Acreedora", []),
    ("2111", "Cuotas obrero patronales", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "IMSS por pagar", []),
        ("0002", "INFONAVIT por pagar", []),
        ("0003", "SAR por pagar", []),
    ]),
    ("2113", "ISR por pagar", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "ISR del ejercicio por pagar", []),
        ("0002", "ISR pagos provisionales", []),
    ]),
    ("2116", "Impuestos retenidos", "Pasivo", "Circulante", "Acreedora", [
        ("0001", "ISR retenido por sueldos", []),
        ("0002", "ISR retenido por honorarios", []),
        ("0003", "IVA retenido por honorarios", []),
        ("0004", "ISR retenido por arrendamiento", []),
    ]),
    ("2117", "Impuesto sobre nóminas", "Pasivo", "Circulante", "Acreedora", []),
    ("2120", "PTU por pagar", "Pasivo", "Circulante", "Acreedora", []),
    ("2151", "Documentos por pagar a largo", "Pasivo", "Fijo", "Acreedora", []),
    ("2152", "Préstamos bancarios a largo", "Pasivo", "Fijo", "Acreedora", [
        ("0001", "Crédito simple Banorte", []),
        ("0002", "Crédito refaccionario BBVA", []),
    ]),
    ("3101", "Capital social", "Capital", "Ninguno", "Acreedora", [
        ("0001", "Capital social fijo", []),
        ("0002", "Capital social variable", []),
    ]),
    ("3102", "Aportaciones para aumento", "Capital", "Ninguno", "Acreedora", []),
    ("3103", "Reserva legal", "Capital", "Ninguno", "Acreedora", []),
    ("3104", "Resultado de ejercicios ant.", "Capital", "Ninguno", "Acreedora", [
        ("0001", "Utilidades acumuladas", []),
        ("0002", "Pérdidas acumuladas", []),
    ]),
    ("3105", "Resultado del ejercicio", "Capital", "Ninguno", "Acreedora", []),
    ("4101", "Ventas", "Resultado", "Ingreso", "Acreedora", [
        ("0001", "Ventas nacionales tasa 16%", [
            ("0001", "Ventas de ferretería", []),
            ("0002", "Ventas de papelería", []),
            ("0003", "Ventas de artículos limpieza", []),
        ]),
        ("0002", "Ventas de exportación", []),
    ]),
    ("4102", "Devoluciones sobre ventas", "Resultado", "Ingreso", "Deudora", []),
    ("4103", "Descuentos sobre ventas", "Resultado", "Ingreso", "Deudora", []),
    ("5101", "Costo de ventas", "Resultado", "Costo", "Deudora", [
        ("0001", "Costo de ventas ferretería", []),
        ("0002", "Costo de ventas papelería", []),
        ("0003", "Costo de ventas limpieza", []),
    ]),
    ("5102", "Devoluciones sobre compras", "Resultado", "Costo", "Acreedora", []),
    ("6101", "Gastos de venta", "Resultado", "Gasto", "Deudora", [
        ("0001", "Sueldos y salarios de venta", []),
        ("0002", "Comisiones a vendedores", []),
        ("0003", "Publicidad y propaganda", []),
        ("0004", "Fletes y acarreos", []),
        ("0005", "Combustibles y lubricantes", []),
        ("0006", "Mantenimiento de vehículos", []),
        ("0007", "Viáticos y gastos de viaje", []),
    ]),
    ("6102", "Gastos de administración", "Resultado", "Gasto", "Deudora", [
        ("0001", "Sueldos y salarios", [
            ("0001", "Sueldos", []),
            ("0002", "Aguinaldo", []),
            ("0003", "Prima vacacional", []),
        ]),
        ("0002", "Cuotas de seguridad social", [
            ("0001", "Cuotas al IMSS", []),
            ("0002", "Aportaciones al INFONAVIT", []),
            ("0003", "Aportaciones al SAR", []),
        ]),
        ("0003", "Honorarios", [
            ("0001", "Honorarios contables", []),
            ("0002", "Honorarios legales", []),
        ]),
        ("0004", "Arrendamiento de local", []),
        ("0005", "Energía eléctrica", []),
        ("0006", "Teléfono e internet", []),
        ("0007", "Papelería y útiles de oficina", []),
        ("0008", "Depreciaciones", [
            ("0001", "Depreciación de edificios", []),
            ("0002", "Depreciación de maquinaria", []),
            ("0003", "Depreciación de transporte", []),
            ("0004", "Depreciación de mobiliario", []),
            ("0005", "Depreciación de cómputo", []),
        ]),
        ("0009", "Impuesto sobre nóminas", []),
        ("0010", "Seguros y fianzas", []),
        ("0011", "Donativos", []),
        ("0012", "Multas y recargos", []),
        ("0013", "-Gastos de organización", []),
    ]),
    ("7101", "Gastos financieros", "Resultado", "Otros", "Deudora", [
        ("0001", "Intereses a cargo", []),
        ("0002", "Comisiones bancarias", []),
        ("0003", "Pérdida cambiaria", []),
    ]),
    ("7102", "Productos financieros", "Resultado", "Otros", "Acreedora", [
        ("0001", "Intereses a favor", []),
        ("0002", "Utilidad cambiaria", []),
    ]),
    ("7201", "Otros ingresos", "Resultado", "Otros", "Acreedora", []),
    ("8101", "ISR del ejercicio", "Resultado", "ISR / PTU", "Deudora", []),
    ("8102", "PTU del ejercicio", "Resultado", "ISR / PTU", "Deudora", []),
    ("9101", "Mercancías en consignación", "Orden", "Ninguno", "Deudora", []),
    ("9102", "Consignantes de mercancías", "Orden", "Ninguno", "Acreedora", []),
    ("9103", "Bienes recibidos en comodato", "Orden", "Ninguno", "Deudora", []),
    ("9104", "Comodantes de bienes", "Orden", "Ninguno", "Acreedora", []),
    ("9105", "CUFIN del ejercicio", "Orden", "Ninguno", "Deudora", []),
    ("9106", "Contracuenta CUFIN", "Orden", "Ninguno", "Acreedora", []),
]

# The SAT grouping code (CODAGRUP) of every major account and first-level subaccount, by the
# leading segments of its number; lower levels are grouped under their subaccount's code.
GROUPING = {
    "1101": "101", "1101-0001": "101.01", "1101-0002": "101.01",
    "1102": "102", "1102-0001": "102.01", "1102-0002": "102.02",
    "1103": "103", "1103-0001": "103.01", "1103-0002": "103.01",
    "1105": "105", "1105-0001": "105.01", "1105-0002": "105.02",
    "1106": "106", "1106-0001": "106.01",
    "1107": "107", "1107-0001": "107.01", "1107-0002": "107.05",
    "1108": "108",
    "1115": "115", "1115-0001": "115.01", "1115-0002": "115.05", "1115-0003": "120.01",
    "1118": "118", "1118-0001": "118.01", "1118-0002": "118.02",
    "1119": "119",
    "1120": "114",
    "1151": "151", "1151-0001": "151.01",
    "1152": "152", "1152-0001": "152.01",
    "1153": "153", "1153-0001": "153.01", "1153-0002": "153.01",
    "1154": "154", "1154-0001": "154.01", "1154-0002": "154.01",
    "1155": "155", "1155-0001": "155.01", "1155-0002": "155.01",
    "1156": "156", "1156-0001": "156.01", "1156-0002": "156.01",
    "1171": "171", "1171-0001": "171.02", "1171-0002": "171.03", "1171-0003": "171.04",
    "1171-0004": "171.05", "1171-0005": "171.06",
    "1181": "181",
    "1182": "109", "1182-0001": "109.01", "1182-0002": "109.05",
    "1184": "184", "1184-0001": "184.01", "1184-0002": "184.01",
    "2101": "201", "2101-0001": "201.01", "2101-0002": "201.02",
    "2102": "202", "2102-0001": "202.01",
    "2105": "205", "2105-0001": "205.01", "2105-0002": "205.01", "2105-0003": "205.01",
    "2106": "206",
    "2108": "208", "2108-0001": "208.01", "2108-0002": "209.01",
    "2110": "210",
    "2111": "211", "2111-0001": "211.01", "2111-0002": "211.03", "2111-0003": "211.02",
    "2113": "213", "2113-0001": "213.03", "2113-0002": "213.03",
    "2116": "216", "2116-0001": "216.01", "2116-0002": "216.04", "2116-0003": "216.10",
    "2116-0004": "216.03",
    "2117": "213",
    "2120": "212",
    "2151": "252",
    "2152": "251", "2152-0001": "251.01", "2152-0002": "251.01",
    "3101": "301", "3101-0001": "301.01", "3101-0002": "301.01",
    "3102": "301",
    "3103": "303",
    "3104": "304", "3104-0001": "304.01", "3104-0002": "304.02",
    "3105": "305",
    "4101": "401", "4101-0001": "401.01", "4101-0002": "401.01",
    "4102": "402",
    "4103": "402",
    "5101": "501", "5101-0001": "501.01", "5101-0002": "501.01", "5101-0003": "501.01",
    "5102": "502",
    "6101": "602", "6101-0001": "602.01", "6101-0002": "602.01", "6101-0003": "602.01",
    "6101-0004": "602.01", "6101-0005": "602.01", "6101-0006": "602.01", "6101-0007": "602.01",
    "6102": "603", "6102-0001": "603.01", "6102-0002": "603.01", "6102-0003": "603.01",
    "6102-0004": "603.01", "6102-0005": "603.01", "6102-0006": "603.01", "6102-0007": "603.01",
    "6102-0008": "603.01", "6102-0009": "603.01", "6102-0010": "603.01", "6102-0011": "603.01",
    "6102-0012": "603.01", "6102-0013": "603.01",
    "7101": "701", "7101-0001": "701.01", "7101-0002": "701.01", "7101-0003": "701.01",
    "7102": "702", "7102-0001": "702.01", "7102-0002": "702.01",
    "7201": "704",
    "8101": "611",
    "8102": "610",
    "9101": "899", "9102": "899", "9103": "899", "9104": "899",
    "9105": "802", "9106": "802",
}

# Opening balances of leaf accounts, by account number (in their own nature's direction).
OPENING = {
    "1101-0001-0000-0000": "8500.00",
    "1101-0002-0001-0000": "5000.00",
    "1101-0002-0002-0000": "3000.00",
    "1102-0001-0001-0001": "856320.45",
    "1102-0001-0001-0002": "248900.00",
    "1102-0001-0002-0001": "421785.10",
    "1102-0001-0003-0001": "230114.62",
    "1102-0001-0004-0001": "1200000.00",
    "1102-0002-0001-0001": "312450.80",
    "1103-0001-0000-0000": "500000.00",
    "1105-0001-0001-0001": "185600.00",
    "1105-0001-0001-0002": "96280.50",
    "1105-0001-0001-0003": "142310.00",
    "1105-0001-0001-0004": "58740.25",
    "1105-0001-0002-0001": "231900.00",
    "1105-0001-0002-0002": "34560.80",
    "1105-0001-0002-0003": "118400.00",
    "1105-0001-0002-0004": "77215.40",
    "1105-0001-0003-0001": "164830.00",
    "1105-0001-0003-0002": "49870.60",
    "1105-0001-0003-0003": "92300.00",
    "1105-0002-0001-0001": "205420.00",
    "1105-0002-0001-0002": "88960.00",
    "1106-0001-0000-0000": "75000.00",
    "1107-0001-0001-0001": "12000.00",
    "1107-0001-0001-0002": "8500.00",
    "1107-0001-0002-0000": "6200.00",
    "1108-0000-0000-0000": "45000.00",
    "1115-0001-0001-0000": "1235480.90",
    "1115-0001-0002-0000": "684210.35",
    "1115-0001-0003-0000": "402118.75",
    "1115-0002-0000-0000": "96500.00",
    "1151-0001-0000-0000": "3500000.00",
    "1152-0001-0000-0000": "5800000.00",
    "1153-0001-0000-0000": "1450000.00",
    "1153-0002-0000-0000": "455000.00",
    "1154-0001-0001-0000": "865000.00",
    "1154-0001-0002-0000": "392000.00",
    "1155-0001-0000-0000": "245000.00",
    "1155-0002-0000-0000": "138500.00",
    "1156-0001-0000-0000": "214300.00",
    "1156-0002-0000-0000": "78900.00",
    "1171-0001-0000-0000": "870000.00",
    "1171-0002-0000-0000": "571500.00",
    "1171-0003-0000-0000": "628750.00",
    "1171-0004-0000-0000": "114975.00",
    "1171-0005-0000-0000": "175920.00",
    "1182-0001-0000-0000": "48000.00",
    "1184-0001-0000-0000": "60000.00",
    "1184-0002-0000-0000": "12500.00",
    "2101-0001-0001-0000": "412300.00",
    "2101-0001-0002-0000": "228450.60",
    "2101-0001-0003-0000": "187920.15",
    "2101-0001-0004-0000": "309640.00",
    "2101-0001-0005-0000": "96210.40",
    "2101-0002-0001-0000": "245780.00",
    "2102-0001-0000-0000": "150000.00",
    "2105-0001-0000-0000": "42000.00",
    "2105-0002-0000-0000": "18500.00",
    "2105-0003-0000-0000": "9650.00",
    "2108-0002-0000-0000": "288530.00",
    "2111-0001-0000-0000": "38420.00",
    "2111-0002-0000-0000": "21300.00",
    "2111-0003-0000-0000": "8520.00",
    "2113-0001-0000-0000": "95300.00",
    "2116-0001-0000-0000": "36250.00",
    "2116-0002-0000-0000": "3200.00",
    "2116-0003-0000-0000": "3413.33",
    "2117-0000-0000-0000": "9800.00",
    "2120-0000-0000-0000": "128000.00",
    "2151-0000-0000-0000": "1000000.00",
    "2152-0001-0000-0000": "1500000.00",
    "2152-0002-0000-0000": "1800000.00",
    "3101-0001-0000-0000": "5000000.00",
    "3101-0002-0000-0000": "2000000.00",
    "3103-0000-0000-0000": "400000.00",
    "9101-0000-0000-0000": "275000.00",
    "9102-0000-0000-0000": "275000.00",
    "9103-0000-0000-0000": "130000.00",
    "9104-0000-0000-0000": "130000.00",
}
RETAINED = "3104-0001-0000-0000"  # balances the opening sheet

CLIENTS = [k for k in OPENING if k.startswith("1105-")]
SUPPLIERS = [k for k in OPENING if k.startswith("2101-")]
SALES_LINES = [("4101-0001-0001-0000", "5101-0001-0000-0000", "1115-0001-0001-0000"),
               ("4101-0001-0002-0000", "5101-0002-0000-0000", "1115-0001-0002-0000"),
               ("4101-0001-0003-0000", "5101-0003-0000-0000", "1115-0001-0003-0000")]
BANK = "1102-0001-0001-0001"
PAYROLL_BANK = "1102-0001-0001-0002"
IVA_TRASLADADO = "2108-0001-0000-0000"
IVA_ACREDITABLE = "1118-0001-0000-0000"


def money(rng, low, high):
    return Decimal(rng.randrange(low * 100, high * 100)) / 100


def cents(value):
    return value.quantize(Decimal("0.01"))


def journal(rng):
    """The quarter's entries: a list per month of (account, debit, credit) lines."""
    months = []
    running = {account: Decimal(OPENING[account]) for account in CLIENTS + SUPPLIERS}
    for _ in range(MOVING):
        lines = []

        def entry(*parts):
            assert sum(d for _, d, _ in parts) == sum(c for _, _, c in parts)
            lines.extend(parts)

        for client in CLIENTS:
            if rng.random() < 0.75:
                net = money(rng, 15000, 120000)
                sale, cost, stock = rng.choice(SALES_LINES)
                iva = cents(net * Decimal("0.16"))
                entry((client, net + iva, 0), (sale, 0, net), (IVA_TRASLADADO, 0, iva))
                running[client] += net + iva
                unit_cost = cents(net * Decimal("0.62"))
                entry((cost, unit_cost, 0), (stock, 0, unit_cost))
            paid = min(money(rng, 30000, 140000), running[client])
            running[client] -= paid
            entry((BANK, paid, 0), (client, 0, paid))
        for supplier in SUPPLIERS:
            net = money(rng, 20000, 150000)
            stock = rng.choice(SALES_LINES)[2]
            iva = cents(net * Decimal("0.16"))
            entry((stock, net, 0), (IVA_ACREDITABLE, iva, 0), (supplier, 0, net + iva))
            paid = min(money(rng, 20000, 140000), running[supplier] + net + iva)
            running[supplier] += net + iva - paid
            entry((supplier, paid, 0), (BANK, 0, paid))
        for account, low, high in [("6101-0001-0000-0000", 60000, 70000), ("6102-0001-0001-0000", 90000, 98000)]:
            gross = money(rng, low, high)
            isr = cents(gross * Decimal("0.11"))
            entry((account, gross, 0), ("2116-0001-0000-0000", 0, isr), (PAYROLL_BANK, 0, gross - isr))
        for account, owed, amount in [("6102-0002-0001-0000", "2111-0001-0000-0000", 38420),
                                      ("6102-0002-0002-0000", "2111-0002-0000-0000", 21300),
                                      ("6102-0002-0003-0000", "2111-0003-0000-0000", 8520)]:
            value = money(rng, amount - 500, amount + 500)
            entry((account, value, 0), (owed, 0, value))
            entry((owed, Decimal(amount), 0), (BANK, 0, Decimal(amount)))
        for expense, low, high in [("6102-0004-0000-0000", 42000, 42001), ("6102-0005-0000-0000", 8000, 12500),
                                   ("6102-0006-0000-0000", 3200, 4100), ("6102-0007-0000-0000", 1500, 4800),
                                   ("6101-0003-0000-0000", 9000, 25000), ("6101-0004-0000-0000", 6000, 14000),
                                   ("6101-0006-0000-0000", 2500, 9000)]:
            net = money(rng, low, high)
            iva = cents(net * Decimal("0.16"))
            entry((expense, net, 0), (IVA_ACREDITABLE, iva, 0), (BANK, 0, net + iva))
        fuel = money(rng, 2500, 4800)
        entry(("6101-0005-0000-0000", fuel, 0), ("1101-0002-0002-0000", 0, fuel))
        entry(("1101-0002-0002-0000", fuel, 0), (BANK, 0, fuel))
        fees = Decimal("15000.00")
        iva = cents(fees * Decimal("0.16"))
        isr_ret, iva_ret = cents(fees * Decimal("0.10")), cents(iva * 2 / 3)
        entry(("6102-0003-0001-0000", fees, 0), (IVA_ACREDITABLE, iva, 0), ("2116-0002-0000-0000", 0, isr_ret),
              ("2116-0003-0000-0000", 0, iva_ret), (BANK, 0, fees + iva - isr_ret - iva_ret))
        for asset, expense, amount in [("1171-0001-0000-0000", "6102-0008-0001-0000", "24166.67"),
                                       ("1171-0002-0000-0000", "6102-0008-0002-0000", "15875.00"),
                                       ("1171-0003-0000-0000", "6102-0008-0003-0000", "26187.50"),
                                       ("1171-0004-0000-0000", "6102-0008-0004-0000", "3195.83"),
                                       ("1171-0005-0000-0000", "6102-0008-0005-0000", "7330.00")]:
            entry((expense, Decimal(amount), 0), (asset, 0, Decimal(amount)))
        payroll_tax = money(rng, 9500, 10200)
        entry(("6102-0009-0000-0000", payroll_tax, 0), ("2117-0000-0000-0000", 0, payroll_tax))
        entry(("2117-0000-0000-0000", Decimal("9800.00"), 0), (BANK, 0, Decimal("9800.00")))
        commission = money(rng, 850, 2300)
        entry(("7101-0002-0000-0000", commission, 0), (BANK, 0, commission))
        interest = money(rng, 28000, 31000)
        entry(("7101-0001-0000-0000", interest, 0), (BANK, 0, interest))
        earned = money(rng, 7800, 9200)
        entry(("1102-0001-0004-0001", earned, 0), ("7102-0001-0000-0000", 0, earned))
        provisional = money(rng, 30000, 45000)
        entry(("1120-0000-0000-0000", provisional, 0), (BANK, 0, provisional))
        provision = money(rng, 32000, 40000)
        entry(("8101-0000-0000-0000", provision, 0), ("2113-0001-0000-0000", 0, provision))
        ptu = cents(provision * Decimal("0.35"))
        entry(("8102-0000-0000-0000", ptu, 0), ("2120-0000-0000-0000", 0, ptu))
        loan = Decimal("50000.00")
        entry(("2152-0002-0000-0000", loan, 0), (BANK, 0, loan))
        refill = money(rng, 140000, 150000)
        entry((PAYROLL_BANK, refill, 0), (BANK, 0, refill))
        months.append(lines)
    # One-off entries of the quarter.
    months[0] += [("2113-0001-0000-0000", Decimal("95300.00"), 0), (BANK, 0, Decimal("95300.00"))]
    months[1] += [("2120-0000-0000-0000", Decimal("128000.00"), 0), (PAYROLL_BANK, 0, Decimal("128000.00"))]
    months[1] += [("1107-0001-0001-0003", Decimal("15000.00"), 0), (BANK, 0, Decimal("15000.00"))]
    months[2] += [(BANK, Decimal("2500.00"), 0), ("1107-0001-0001-0003", 0, Decimal("2500.00"))]
    months[2] += [("4102-0000-0000-0000", Decimal("8400.00"), 0), (IVA_TRASLADADO, Decimal("1344.00"), 0),
                  ("1105-0001-0002-0001", 0, Decimal("9744.00"))]
    return months


def build():
    rng = random.Random(1985)
    rows = []  # [number, description, tipo, subtipo, naturaleza, codagrup, deleted]
    nature_of = {}

    def add(segments, description, major):
        number = "-".join(segments + ["0000"] * (4 - len(segments)))
        deleted = description.startswith("-")
        description = description.lstrip("-")
        assert len(description) <= 30, description
        description.encode("cp437")  # the program's character set
        code = GROUPING.get("-".join(segments), "") if len(segments) <= 2 else ""
        assert len(segments) > 2 or code, number  # majors and first-level subaccounts have one
        if len(segments) == 1:
            rows.append([number, description, major[2], major[3], major[4], code, deleted])
        else:
            rows.append([number, description, "", "", "", code, deleted])
        nature_of[number] = major[4]
        return number

    def walk(segments, children, major):
        for segment, description, grandchildren in children:
            add(segments + [segment], description, major)
            walk(segments + [segment], grandchildren, major)

    for major in CHART:
        add([major[0]], major[1], major)
        walk([major[0]], major[5], major)

    numbers = [r[0] for r in rows]
    assert numbers == sorted(numbers) and len(set(numbers)) == len(numbers)
    leaves = {n for i, n in enumerate(numbers) if i + 1 == len(numbers) or not numbers[i + 1].startswith(prefix(n))}

    balances = {n: {f: Decimal(0) for f in BALANCES} for n in numbers}
    for number, amount in OPENING.items():
        assert number in leaves, number
        balances[number]["INIENE"] = Decimal(amount)
    signed = sum((1 if nature_of[n] == "Deudora" else -1) * Decimal(v) for n, v in OPENING.items()
                 if not n.startswith("9"))
    balances[RETAINED]["INIENE"] = signed
    for month, lines in enumerate(journal(rng)):
        for account, debit, credit in lines:
            assert account in leaves, account
            balances[account]["CAR" + PERIODS[month]] += Decimal(debit)
            balances[account]["ABO" + PERIODS[month]] += Decimal(credit)
    for number in leaves:
        carry(balances[number], nature_of[number])
    for number in numbers:
        if number not in leaves:
            children = [n for n in leaves if n.startswith(prefix(number))]
            for field in BALANCES:
                balances[number][field] = sum(balances[c][field] for c in children)

    known = {line.strip() for line in SAT_CODES.open(encoding="utf-8") if not line.startswith("#")}
    assert all(code in known for code in GROUPING.values())
    for row in rows:
        if row[6]:
            assert row[0] in leaves and not any(balances[row[0]].values()), row[0]
    check(rows, balances, nature_of, leaves)
    return rows, balances


def prefix(number):
    """The segments an account's children share with it."""
    segments = number.split("-")
    used = next((i for i in range(1, 4) if segments[i] == "0000"), 4)
    return "-".join(segments[:used]) + "-"


def carry(fields, nature):
    sign = 1 if nature == "Deudora" else -1
    for i, period in enumerate(PERIODS):
        end = fields["INI" + period] + sign * (fields["CAR" + period] - fields["ABO" + period])
        following = "INI" + PERIODS[i + 1] if i + 1 < len(PERIODS) else "FINAJU"
        fields[following] = end


def check(rows, balances, nature_of, leaves):
    for period in PERIODS[:MOVING]:
        debits = sum(balances[n]["CAR" + period] for n in leaves)
        credits = sum(balances[n]["ABO" + period] for n in leaves)
        assert debits == credits, period
    for number in balances:
        sign = 1 if nature_of[number] == "Deudora" else -1
        fields = balances[number]
        for i, period in enumerate(PERIODS):
            following = "INI" + PERIODS[i + 1] if i + 1 < len(PERIODS) else "FINAJU"
            assert fields[following] == fields["INI" + period] + sign * (fields["CAR" + period] - fields["ABO" + period])
    assert len(rows) >= 150, len(rows)


def text(amount):
    return "0" if amount == 0 else f"{amount:.2f}"


def main():
    rows, balances = build()
    path = Path(__file__).with_name("demo-catalogo.csv")
    with path.open("w", encoding="utf-8", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(COLUMNS)
        for number, description, tipo, subtipo, naturaleza, codagrup, deleted in rows:
            fields = balances[number]
            writer.writerow(number.split("-") + [description, tipo, subtipo, naturaleza, codagrup] +
                            [text(fields[f]) for f in BALANCES] + ["1" if deleted else "0"])
    print(f"{path}: {len(rows)} accounts")


if __name__ == "__main__":
    main()
