-- The users' project database of the demo and the tests: schema, a read-only browsing account and seed
-- projects that cover every code value, empty and filled descriptions and comments, CR LF and LF-only
-- line breaks, RTF's special characters (backslash and braces) in a description, and texts outside code
-- page 1252 (a builder's name, a Cyrillic comment).
SET NAMES utf8mb4; -- this file is UTF-8, whatever the client's own default
CREATE DATABASE IF NOT EXISTS tarnixprojects CHARACTER SET utf8mb4;
USE tarnixprojects;

CREATE TABLE users (
    id INT AUTO_INCREMENT PRIMARY KEY,
    username CHAR(16) NOT NULL UNIQUE,
    name CHAR(50) NOT NULL DEFAULT '',
    callsign CHAR(18) NOT NULL DEFAULT ''
);

CREATE TABLE projects (
    id INT AUTO_INCREMENT PRIMARY KEY,
    username CHAR(16) NOT NULL,
    vantorno INT NOT NULL DEFAULT 0,
    title CHAR(50) NOT NULL DEFAULT '',
    startdate DATE NULL,
    qsodate DATE NULL,
    description TEXT,
    comments TEXT,
    vantorpcbs SMALLINT NOT NULL DEFAULT 0,
    controller SMALLINT NOT NULL DEFAULT 0,
    display SMALLINT NOT NULL DEFAULT 0,
    encoder SMALLINT NOT NULL DEFAULT 0,
    encoders8 SMALLINT NOT NULL DEFAULT 0,
    touchpanel CHAR(3) NOT NULL DEFAULT '',
    bpf SMALLINT NOT NULL DEFAULT 0,
    mixer CHAR(24) NOT NULL DEFAULT '',
    roofer CHAR(24) NOT NULL DEFAULT '',
    url CHAR(200) NOT NULL DEFAULT ''
);

INSERT INTO users (username, name, callsign) VALUES
    ('ashby', 'Mara Ashby', 'ZX1MAR'),
    ('brennt', 'Tomas Brenn', 'ZX2TB'),
    ('corwell', 'Ida Corwell', 'ZX3IC'),
    ('dunmore', 'Pavel Dunmore', 'ZX4PD'),
    ('elsted', 'Ruth Elsted', 'ZX5RE'),
    ('fenwick', 'Łukasz Dvořák', 'ZX6OF');

-- ids 1..12 in this order.
INSERT INTO projects (username, vantorno, title, startdate, qsodate, description, comments, vantorpcbs,
                      controller, display, encoder, encoders8, touchpanel, bpf, mixer, roofer, url) VALUES
    ('ashby', 101, 'Forty metre portable', '2019-03-02', '2019-11-17',
     'Compact 40 m rig for hill walks.\r\nRuns from a 3S battery pack.',
     'Second build planned with the colour display.', 1, 1, 1, 1, 1, 'yes', 1, 'Diode ring', '9 MHz 4-pole',
     'https://example.org/ashby/portable40'),
    ('brennt', 102, 'Bench receiver', '2020-01-10', NULL, '', '', 2, 2, 2, 2, 2, 'no', 2, '', '', ''),
    ('corwell', 103, 'Two line test', '2020-05-20', '2020-08-01', 'a\r\nb', '', 3, 3, 3, 3, 3, 'no', 3,
     'H-mode', 'none', ''),
    ('dunmore', 104, 'Comments only', '2021-02-14', '2021-06-30', '',
     'Waiting for the band filter board.\r\nMixer works.', 4, 4, 4, 4, 4, 'no', 4, 'SA612', '', ''),
    ('elsted', 105, 'Paths and {braces}', '2021-09-09', '2022-01-03',
     'Config kept in C:\\radio\\{tarnix} and {another}\\par not a paragraph.', 'Braces {} in comments too.',
     0, 0, 5, 0, 5, 'yes', 0, 'Tayloe', '12 MHz', 'https://example.org/elsted'),
    ('fenwick', 106, 'Contest station', '2018-06-01', '2018-12-24', 'Full power contest set-up.',
     'Eight encoders on the front panel.', 1, 1, 6, 1, 8, 'yes', 1, 'Diode ring', '8 MHz 6-pole', ''),
    ('ashby', 107, 'Panel without encoders', '2022-04-04', NULL, 'No encoder board fitted.', '', 2, 2, 7, 2, 9,
     'no', 2, '', '', ''),
    ('brennt', 108, 'Six encoders', '2022-07-07', '2022-10-10', '', '', 3, 3, 0, 3, 6, 'no', 3, '', '', ''),
    ('corwell', 109, 'Seven encoders', '2023-01-01', '2023-03-03', 'Seven knobs.', '', 4, 4, 1, 4, 7, 'yes',
     4, '', '', ''),
    ('dunmore', 110, 'Odd codes', '2023-05-05', NULL, 'Codes the tables do not know.', '', 9, 9, 12, 7, 11,
     'no', 8, '', '', ''),
    ('elsted', 111, 'No encoder count', '2024-02-02', NULL, '', 'Only a comment.', 1, 2, 2, 1, 0, 'no', 1,
     '', '', 'https://example.org/elsted/second'),
    ('fenwick', 112, 'Five encoders', '2024-08-08', '2024-09-09', 'Last one.\nTyped on another system.',
     'Done. Готово.', 2, 3, 3, 2, 5, 'yes',
     2, '', '', '');

CREATE USER 'tarnixbrowse'@'localhost' IDENTIFIED BY 'kelv0xdb7';
CREATE USER 'tarnixbrowse'@'127.0.0.1' IDENTIFIED BY 'kelv0xdb7';
GRANT SELECT ON tarnixprojects.* TO 'tarnixbrowse'@'localhost';
GRANT SELECT ON tarnixprojects.* TO 'tarnixbrowse'@'127.0.0.1';
FLUSH PRIVILEGES;
