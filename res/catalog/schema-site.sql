-- Tables of the site catalog. Shared by the shipped template and the test fixture.
create table t_site (
  sname text,
  surl text,
  uname text,
  pwd text,
  categories text,
  sort text,
  run blob,
  version integer,
  adult integer,
  flvFirst int,
  relate int,
  search int,
  sorder int
);
CREATE UNIQUE INDEX t_site_guid ON t_site (sname);

-- status defaults to 0 so rows inserted without one (upgrade, new folder) are shown.
create table t_folder (
  guid varchar(16),
  fname text,
  pid integer,
  oid integer,
  sguid varchar(16),
  status integer default 0
);
CREATE INDEX t_folder_main ON t_folder (pid, oid);
CREATE UNIQUE INDEX t_folder_guid ON t_folder (guid);

create table t_item (
  guid text,
  iname text,
  fid text,
  oid integer,
  ext text,
  categories varchar(1024),
  sort varchar(1024),
  status integer default 0
);
CREATE INDEX t_item_main ON t_item (fid, oid);
CREATE UNIQUE INDEX t_item_guid ON t_item (guid);

create table t_sys (ver int);
